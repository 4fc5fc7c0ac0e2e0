#pragma once

#include <QByteArray>

// Reading and sealing Modbus RTU frames: a body followed by its CRC, low byte first.
namespace RtuFrame {

QByteArray withCrc(QByteArray body);
// Whether the frame ends in the CRC of the bytes before it; frames shorter than a CRC never do.
bool crcMatches(const QByteArray &frame);
// The big-endian word at index; the frame must hold both bytes.
quint16 wordAt(const QByteArray &frame, int index);

} // namespace RtuFrame
