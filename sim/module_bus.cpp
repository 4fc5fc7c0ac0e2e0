/*
 * Serves simulated modules on one serial line. Bytes read from the descriptor go through the
 * request framer, each complete request goes to every module, and each reply gets a random fault
 * draw before the line transmitter queues it. A precise single-shot timer ends a request whose
 * length the framer cannot tell. The transmitter's frameSent becomes replySent and distanceServed.
 * Both open calls run close() first, which resets the notifier, timer, framer and transmitter.
 */
#include "sim/module_bus.h"

#include "sim/reply_faults.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Longer than Modbus RTU's 1.75 ms, since event loops and pseudo-terminals
// do not keep time that closely.
constexpr int SilenceMs = 5;

bool makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B115200);
    // CLOCAL makes the port ignore modem control lines, so it needs no carrier; CREAD turns the
    // receiver on.
    settings.c_cflag |= CLOCAL | CREAD;
    // One stop bit and no parity, with the eight data bits cfmakeraw sets, give 8N1.
    settings.c_cflag &= ~tcflag_t(CSTOPB | PARENB);
    // Reads of an empty line say EAGAIN, never end of file.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Programs the bus's owner starts have no business on its line.
void closeOnExec(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

QString lastError()
{
    return qt_error_string(errno);
}

} // namespace

ModuleBus::ModuleBus(const BusOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_faultGenerator(options.seed)
    , m_transmitter(options.paced)
{
    m_modules.reserve(size_t(options.addresses.size()));
    for (const quint8 address : options.addresses)
        m_modules.emplace_back(address, options.seed);
    m_clock.start();

    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    m_silence.setInterval(SilenceMs);
    // When the line stays silent after bytes the framer could not cut, all that is pending is
    // handed on as one request, garbage included.
    connect(&m_silence, &QTimer::timeout, this, [this] { takeRequest(m_framer.takeRest()); });
    connect(&m_transmitter, &LineTransmitter::frameSent, this, &ModuleBus::frameSent);
}

ModuleBus::~ModuleBus()
{
    close();
}

bool ModuleBus::openPseudoTerminal()
{
    close();
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        m_errorString = tr("cannot create a pseudo-terminal: %1").arg(lastError());
        return false;
    }
    char path[PATH_MAX] = {};
    // ptsname_r names the slave side, which is what the master application opens and what raw mode
    // is set on.
    if (::ptsname_r(master, path, sizeof path) != 0 || !makeRaw(slave)) {
        m_errorString = tr("cannot set up the pseudo-terminal: %1").arg(lastError());
        ::close(master);
        ::close(slave);
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    closeOnExec(master);
    closeOnExec(slave);
    // The slave is only held, never read; close() releases it along with the master.
    m_slaveFd = slave;
    return serve(master, QString::fromLocal8Bit(path));
}

bool ModuleBus::openDevice(const QString &path)
{
    close();
    // O_NOCTTY keeps the device from becoming the controlling terminal; O_NONBLOCK lets readLine
    // stop at EAGAIN.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_errorString = tr("cannot open %1: %2").arg(path, lastError());
        return false;
    }
    if (!makeRaw(fd)) {
        m_errorString = tr("%1 is no serial device: %2").arg(path, lastError());
        ::close(fd);
        return false;
    }
    ::tcflush(fd, TCIOFLUSH);
    // Bytes queued in either direction before opening were flushed just above, so stale input does
    // not begin a request.
    return serve(fd, path);
}

bool ModuleBus::serve(int fd, const QString &path)
{
    m_fd = fd;
    m_portPath = path;
    m_errorString.clear();
    m_transmitter.setDescriptor(fd);
    // readLine drains the descriptor until EAGAIN, so each activation consumes everything
    // readable.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ModuleBus::readLine);
    return true;
}

void ModuleBus::close()
{
    if (m_notifier) {
        // It may be the sender of the signal being handled.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_silence.stop();
    // Bytes of an unfinished request are discarded here, not handed on.
    m_framer.takeRest();
    // Passing -1 drops the frames not yet sent before the descriptor they would go to is closed.
    m_transmitter.setDescriptor(-1);
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_slaveFd >= 0)
        ::close(m_slaveFd);
    m_fd = -1;
    m_slaveFd = -1;
    m_portPath.clear();
}

QVector<quint8> ModuleBus::addresses() const
{
    QVector<quint8> addresses;
    for (const SimulatedModule &module : m_modules)
        addresses.append(module.address());
    return addresses;
}

const SimulatedModule *ModuleBus::module(quint8 address) const
{
    // The search is linear, and if writes leave two modules at one address, the first in order is
    // returned.
    for (const SimulatedModule &module : m_modules) {
        if (module.address() == address)
            return &module;
    }
    return nullptr;
}

void ModuleBus::readLine()
{
    QByteArray bytes;
    char chunk[512];
    for (;;) {
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of file or an error such as EIO: nobody is on the other side
        // any more, and a notifier left on would fire for ever.
        m_errorString = got == 0 ? tr("%1 hung up").arg(m_portPath)
                                 : tr("%1 hung up: %2").arg(m_portPath, lastError());
        close();
        emit hungUp();
        return;
    }
    if (bytes.isEmpty())
        return;

    // The whole batch just read is lost when a reply is on the line, together with any partial
    // request before it.
    if (m_options.halfDuplex && m_transmitter.collide(m_faultGenerator)) {
        // The request went down with the reply it ran into.
        m_framer.takeRest();
        m_silence.stop();
        emit requestCollided(bytes);
        return;
    }
    // Requests come out in order, and each is answered before the next is taken. Example: two
    // 8-byte reads written back to back arrive as 16 bytes and come out as two frames.
    for (const QByteArray &frame : m_framer.feed(bytes))
        takeRequest(frame);
    // Each read that leaves bytes pending restarts the timer, so the rest goes on 5 ms after the
    // last such read.
    if (m_framer.hasPending())
        m_silence.start();
    else
        m_silence.stop();
}

void ModuleBus::takeRequest(const QByteArray &frame)
{
    if (frame.isEmpty())
        return;
    emit requestReceived(frame);
    // Every module answering one request sees the same instant.
    const qint64 nowMs = m_clock.elapsed();
    // Every module gets the frame, so two modules at one address both answer, and each reply is
    // faulted and queued on its own.
    for (SimulatedModule &module : m_modules) {
        const ModuleReply reply = module.handle(frame, nowMs);
        if (!reply.frame.isEmpty())
            answer(reply);
    }
}

void ModuleBus::answer(const ModuleReply &reply)
{
    // One shared generator draws the faults, so the outcomes follow the seed and the order in
    // which replies are made.
    const ReplyFaults faults = ReplyFaults::draw(m_options, m_faultGenerator, int(reply.frame.size()));
    // Byte 0 of both normal and exception replies is the module's address.
    const quint8 address = quint8(reply.frame.at(0));
    if (faults.drop) {
        emit replyDropped(address, reply.frame);
        return;
    }
    LineTransmitter::Frame frame{address, reply.frame, reply.distance};
    if (faults.crcDamage != 0) {
        const int last = int(frame.bytes.size()) - 1;
        // The damage is drawn from 1 to 255, so the CRC is changed for certain; the distance is
        // then cleared, since the frame no longer carries it intact.
        frame.bytes[last] = char(quint8(frame.bytes.at(last)) ^ faults.crcDamage);
        frame.distance.reset();
    }
    m_transmitter.send(frame, faults.delayMs, faults.splitAt, m_options.splitGapMs);
    if (faults.duplicate)
        m_transmitter.send(frame, 0, faults.splitAt, m_options.splitGapMs);
}

void ModuleBus::frameSent(const LineTransmitter::Frame &frame)
{
    emit replySent(frame.address, frame.bytes);
    if (frame.distance)
        emit distanceServed(frame.address, *frame.distance);
}
