#pragma once

#include <QByteArray>
#include <QPointer>
#include <QSerialPort>

// Master side of Modbus RTU for one slave on a shared line: builds function
// 0x03 and 0x06 requests, writes each to the port in one write, and checks
// replies by address, length and CRC. It never waits, retries or pairs a
// reply with its request.
class Modbus_Master
{
public:
    enum ReplyResult : quint8 {
        Reply_Ok = 0,
        Reply_IdError = 1,
        Reply_LenError = 2,
        Reply_CrcError = 3,
    };

    Modbus_Master(quint8 slave_id, QSerialPort *port);

    void read_registers(quint16 address, quint16 count);
    void write_register(quint16 address, quint16 value);

    // On Reply_Ok replaces data with the reply's data bytes; on any failure
    // leaves data untouched and writes one line on the debug channel.
    quint8 check_reply(const QByteArray &frame, QByteArray &data) const;

    // CRC-16/MODBUS (reflected 0x8005, initial 0xFFFF, no final XOR).
    static quint16 crc16(const quint8 *bytes, quint16 length);

    // Appends the CRC of frame's current bytes, low byte first.
    static void append_crc(QByteArray &frame);

private:
    void send_request(quint8 function, quint16 address, quint16 value);

    quint8 slave_id;
    // Borrowed: the main window owns and deletes the port.
    QPointer<QSerialPort> port;
};
