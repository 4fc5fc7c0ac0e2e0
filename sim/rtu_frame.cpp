/*
 * Seals and checks Modbus RTU frames with the CRC-16 routines of Modbus_Master, so the simulator
 * and the master compute one checksum.
 */
#include "sim/rtu_frame.h"

#include "modbus/modbus_master.h"

namespace RtuFrame {

QByteArray withCrc(QByteArray body)
{
    Modbus_Master::append_crc(body);
    return body;
}

bool crcMatches(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    const int body = int(frame.size()) - 2;
    const quint16 crc = Modbus_Master::crc16(reinterpret_cast<const quint8 *>(frame.constData()), quint16(body));
    // The low byte of the CRC comes first, then the high byte.
    return quint8(frame.at(body)) == (crc & 0xFF) && quint8(frame.at(body + 1)) == (crc >> 8);
}

quint16 wordAt(const QByteArray &frame, int index)
{
    return quint16(quint8(frame.at(index)) << 8 | quint8(frame.at(index + 1)));
}

} // namespace RtuFrame
