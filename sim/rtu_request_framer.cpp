#include "sim/rtu_request_framer.h"

#include "sim/rtu_frame.h"

namespace {

// The length of the request at the front of bytes: 0 while too few bytes tell
// it, -1 for a function whose requests have no length of their own here.
int requestLength(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return 0;
    switch (quint8(bytes.at(1))) {
    case 0x01: // read coils
    case 0x02: // read discrete inputs
    case 0x03: // read holding registers
    case 0x04: // read input registers
    case 0x05: // write single coil
    case 0x06: // write single register
        return 8;
    case 0x0F: // write multiple coils
    case 0x10: // write multiple registers
        // Address, function, start, count and byte count, the data, the CRC.
        return bytes.size() < 7 ? 0 : 9 + quint8(bytes.at(6));
    default:
        return -1;
    }
}

} // namespace

QVector<QByteArray> RtuRequestFramer::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    QVector<QByteArray> frames;
    for (;;) {
        const int length = requestLength(m_pending);
        if (length <= 0 || m_pending.size() < length)
            break;
        const QByteArray frame = m_pending.left(length);
        if (!RtuFrame::crcMatches(frame))
            break;
        frames.append(frame);
        m_pending.remove(0, length);
    }
    return frames;
}

QByteArray RtuRequestFramer::takeRest()
{
    QByteArray rest;
    rest.swap(m_pending);
    return rest;
}
