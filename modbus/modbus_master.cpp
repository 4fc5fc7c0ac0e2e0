/*
 * Builds and checks Modbus RTU frames for one slave. read_registers and write_register both pass
 * through send_request, which lays out the slave address, the function code and two big-endian
 * 16-bit fields, then appends the CRC low byte first. It writes the frame only while the port is
 * still open. check_reply validates a received frame in a fixed order: header length, slave
 * address, the length implied by the byte count, then CRC; only then does it copy the data. Both
 * directions share one CRC-16 computed through a table built at compile time.
 */
#include "modbus/modbus_master.h"

#include <QDebug>

#include <array>

namespace {

constexpr quint8 ReadHoldingRegisters = 0x03;
constexpr quint8 WriteSingleRegister = 0x06;

// Address, function and byte count, plus the two CRC bytes.
constexpr int ReplyOverhead = 5;
constexpr int ReplyHeader = 3;

// Each entry holds the CRC register after one byte value has been shifted through eight reflected
// steps with 0xA001, so crc16 can consume a whole byte per table lookup.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (unsigned byte = 0; byte < table.size(); ++byte) {
        quint16 crc = quint16(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? quint16((crc >> 1) ^ 0xA001u) : quint16(crc >> 1);
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<quint16, 256> CrcTable = makeCrcTable();

quint8 byteAt(const QByteArray &frame, int index)
{
    return quint8(frame.at(index));
}

} // namespace

Modbus_Master::Modbus_Master(quint8 slave_id, QSerialPort *port)
    : slave_id(slave_id)
    , port(port)
{
}

void Modbus_Master::read_registers(quint16 address, quint16 count)
{
    send_request(ReadHoldingRegisters, address, count);
}

void Modbus_Master::write_register(quint16 address, quint16 value)
{
    send_request(WriteSingleRegister, address, value);
}

void Modbus_Master::send_request(quint8 function, quint16 address, quint16 value)
{
    QByteArray frame;
    frame.reserve(8);
    frame.append(char(slave_id));
    frame.append(char(function));
    frame.append(char(address >> 8));
    frame.append(char(address & 0xFF));
    frame.append(char(value >> 8));
    frame.append(char(value & 0xFF));
    append_crc(frame);

    // A request the port cannot take is lost, as on a real line; a port that
    // has been closed or deleted is never touched.
    if (port && port->isOpen())
        port->write(frame);
}

quint8 Modbus_Master::check_reply(const QByteArray &frame, QByteArray &data) const
{
    // Checked first so that reading bytes 0 and 2 below stays inside the frame.
    if (frame.size() < ReplyHeader) {
        qDebug() << "modbus len error! " << 0 << " " << frame.size();
        return Reply_LenError;
    }
    if (byteAt(frame, 0) != slave_id) {
        qDebug() << "modbus id error! " << unsigned(byteAt(frame, 0)) << " " << unsigned(slave_id);
        return Reply_IdError;
    }
    // The byte count is one byte, so the expected length wraps at 256.
    const quint8 expected = quint8(byteAt(frame, 2) + ReplyOverhead);
    // Example: a byte count of 4 expects 9 bytes. A count of 252 wraps to 1, which no frame that
    // passed the header check can match, so any count above 250 is always rejected.
    if (frame.size() != expected) {
        qDebug() << "modbus len error! " << unsigned(expected) << " " << frame.size();
        return Reply_LenError;
    }
    // The CRC covers every byte before its own two.
    const int crcAt = expected - 2;
    const quint16 crc = crc16(reinterpret_cast<const quint8 *>(frame.constData()), quint16(crcAt));
    const quint8 low = byteAt(frame, crcAt);
    const quint8 high = byteAt(frame, crcAt + 1);
    if (low != (crc & 0xFF) || high != (crc >> 8)) {
        qDebug() << "modbus crc error! " << QString::number(crc, 16) << " "
                 << QString::number(low, 16) << QString::number(high, 16);
        return Reply_CrcError;
    }
    // Pairs from the first data byte on; an odd count reaches into the CRC.
    data.clear();
    // Example: a byte count of 3 gives crcAt 6, so pairs start at 3 and 5; the second pair takes
    // data byte 5 together with the CRC's low byte.
    for (int i = ReplyHeader; i < crcAt; i += 2)
        data.append(frame.mid(i, 2));
    return Reply_Ok;
}

quint16 Modbus_Master::crc16(const quint8 *bytes, quint16 length)
{
    quint16 crc = 0xFFFF;
    for (quint16 i = 0; i < length; ++i)
        crc = quint16((crc >> 8) ^ CrcTable[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

void Modbus_Master::append_crc(QByteArray &frame)
{
    const quint16 crc = crc16(reinterpret_cast<const quint8 *>(frame.constData()), quint16(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}
