/*
 * Answers Modbus reads on the master side of a pseudo-terminal. readRequests slices buffered input
 * into fixed eight-byte requests and records each one. It answers each read-holding-registers
 * request with a distanceReply that carries a per-address counter.
 */
#include "line_responder.h"

#include "pseudo_terminal.h"

#include "modbus/modbus_master.h"

namespace {
constexpr int RequestLength = 8;
constexpr char ReadHoldingRegisters = 0x03;
} // namespace

QByteArray distanceReply(quint8 address, quint16 value)
{
    QByteArray frame;
    frame.append(char(address));
    frame.append(ReadHoldingRegisters);
    frame.append(char(2));
    frame.append(char(value >> 8));
    frame.append(char(value & 0xFF));
    Modbus_Master::append_crc(frame);
    return frame;
}

LineResponder::LineResponder(PseudoTerminal &line)
    : m_line(line)
    , m_notifier(line.masterFd(), QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &LineResponder::readRequests);
}

void LineResponder::readRequests()
{
    m_pending += m_line.readAvailable();
    // Bytes short of a full request stay in m_pending until the next wake-up.
    while (m_pending.size() >= RequestLength) {
        const QByteArray request = m_pending.left(RequestLength);
        m_pending.remove(0, RequestLength);
        m_requests.append(request);
        if (request.at(1) != ReadHoldingRegisters)
            continue;
        const quint8 address = quint8(request.at(0));
        // The counter starts at 0 for an unseen address, so its first reply carries 1, then 2.
        m_line.write(distanceReply(address, ++m_nextValue[address]));
        ++m_answered;
    }
}
