/*
 * Writes simulated frames to a descriptor on a timeline measured from construction. send reserves
 * each frame a slot after any earlier one, which may be delayed, split in two with a gap, or paced
 * at 115200 baud with the RTU silence. transmit writes whatever bytes are due and rearms a
 * single-shot timer for the rest, emitting frameSent once a frame is fully written. collide
 * garbles the frame that is currently on the line, and a failed write clears that frame's
 * distance.
 */
#include "sim/line_transmitter.h"

#include <QRandomGenerator>

#include <cerrno>
#include <unistd.h>

namespace {

// Start bit, 8 data bits, stop bit at 115200 baud, rounded up so that no byte
// ever leaves early.
constexpr qint64 ByteNs = 86806;
// Modbus RTU fixes the silence between frames at 1.75 ms above 19200 baud.
constexpr qint64 InterFrameNs = 1750000;
constexpr qint64 NsPerMs = 1000000;

} // namespace

LineTransmitter::LineTransmitter(bool paced, QObject *parent)
    : QObject(parent)
    , m_paced(paced)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LineTransmitter::transmit);
}

void LineTransmitter::setDescriptor(int fd)
{
    m_fd = fd;
    // Clearing the descriptor drops all queued frames and frees the line, so a later descriptor
    // starts with no backlog.
    if (fd < 0) {
        m_timer.stop();
        m_queue.clear();
        m_lineFreeNs = 0;
    }
}

void LineTransmitter::send(const Frame &frame, int delayMs, int splitAt, int gapMs)
{
    if (m_fd < 0 || frame.bytes.isEmpty())
        return;
    const qint64 silenceNs = m_paced ? InterFrameNs : 0;
    const qint64 nowNs = m_clock.nsecsElapsed();

    Scheduled scheduled;
    scheduled.frame = frame;
    scheduled.firstPiece = splitAt > 0 && splitAt < frame.bytes.size() ? splitAt : int(frame.bytes.size());
    // Example, paced: a frame sent with no delay while the line is busy until 3 ms from now starts
    // at 3 + 1.75 = 4.75 ms.
    scheduled.startNs = qMax(nowNs + delayMs * NsPerMs, m_lineFreeNs) + silenceNs;
    const qint64 firstPieceDoneNs = m_paced ? scheduled.startNs + scheduled.firstPiece * ByteNs : scheduled.startNs;
    // Example, paced: a frame split at 4 with a 20 ms gap finishes its first piece 4 × 86806 ns
    // after its start and resumes 20 ms after that.
    scheduled.resumeNs = firstPieceDoneNs + gapMs * NsPerMs;
    m_lineFreeNs = endNs(scheduled);
    m_queue.push_back(scheduled);
    transmit();
}

bool LineTransmitter::collide(QRandomGenerator &generator)
{
    const qint64 nowNs = m_clock.nsecsElapsed();
    for (Scheduled &scheduled : m_queue) {
        // Only a frame whose bytes are partly still due at this moment is on the line.
        if (scheduled.startNs > nowNs || endNs(scheduled) <= nowNs)
            continue;
        QByteArray &bytes = scheduled.frame.bytes;
        // Bytes already written stay as they are; each unwritten byte is XORed with a value from 1
        // to 255, so every one of them changes.
        for (int index = scheduled.written; index < bytes.size(); ++index)
            bytes[index] = char(quint8(bytes.at(index)) ^ generator.bounded(1, 256));
        scheduled.frame.distance.reset();
        return true;
    }
    return false;
}

qint64 LineTransmitter::byteDoneNs(const Scheduled &scheduled, int index) const
{
    const bool first = index < scheduled.firstPiece;
    const qint64 pieceStartNs = first ? scheduled.startNs : scheduled.resumeNs;
    if (!m_paced)
        return pieceStartNs;
    const int inPiece = first ? index : index - scheduled.firstPiece;
    // Example: the first byte of a piece is done one byte time after that piece starts; bytes of
    // the second piece count from resumeNs.
    return pieceStartNs + (inPiece + 1) * ByteNs;
}

qint64 LineTransmitter::endNs(const Scheduled &scheduled) const
{
    return byteDoneNs(scheduled, int(scheduled.frame.bytes.size()) - 1);
}

void LineTransmitter::transmit()
{
    while (!m_queue.empty()) {
        Scheduled &head = m_queue.front();
        const qint64 nowNs = m_clock.nsecsElapsed();
        const int size = int(head.frame.bytes.size());
        int due = head.written;
        // Only bytes whose last bit time has passed are written, so a paced frame leaves in
        // batches.
        while (due < size && byteDoneNs(head, due) <= nowNs)
            ++due;
        write(head, due);
        if (head.written < size) {
            const qint64 waitNs = byteDoneNs(head, head.written) - nowNs;
            // Paced bytes go out in batches of about a millisecond.
            m_timer.start(int((waitNs + NsPerMs - 1) / NsPerMs));
            return;
        }
        // The frame is copied before pop_front invalidates head, so the signal carries valid data.
        const Frame sent = head.frame;
        m_queue.pop_front();
        emit frameSent(sent);
    }
}

void LineTransmitter::write(Scheduled &scheduled, int upTo)
{
    const char *data = scheduled.frame.bytes.constData() + scheduled.written;
    size_t left = size_t(upTo - scheduled.written);
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A line holds no bytes back: what the other side cannot take is lost.
            scheduled.frame.distance.reset();
            break;
        }
        data += written;
        left -= size_t(written);
    }
    // written advances to upTo even after a failed write, so lost bytes are never retried.
    scheduled.written = upTo;
}
