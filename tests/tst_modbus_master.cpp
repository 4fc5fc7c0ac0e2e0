/*
 * Checks Modbus_Master against fixed frames: its table-driven CRC against known values and a
 * bit-by-bit reference, check_reply against good and broken replies, and the request builders
 * against the exact bytes they put on a pty. check_reply is tested without any port. The request
 * tests open a QSerialPort on the pty slave and read what arrives at the master end. MessageLog
 * collects the debug and warning lines the master emits, so each error path is also pinned by its
 * text.
 */
#include "modbus/modbus_master.h"

#include "message_log.h"
#include "pseudo_terminal.h"

#include <QRandomGenerator>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// crc16 takes a byte pointer and a 16-bit length, so the QByteArray size is narrowed to quint16;
// every input here is far below 65536 bytes.
quint16 crcOf(const QByteArray &bytes)
{
    return Modbus_Master::crc16(reinterpret_cast<const quint8 *>(bytes.constData()), quint16(bytes.size()));
}

// The bit-by-bit definition the table-driven CRC must agree with.
quint16 bitwiseCrc(const QByteArray &bytes)
{
    // Modbus CRC-16: start at 0xFFFF, XOR each byte into the low end, and for each of its eight
    // bits shift right, XORing the reflected polynomial 0xA001 whenever the bit shifted out was 1.
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

} // namespace

class tst_Modbus_Master : public QObject
{
    Q_OBJECT

private slots:
    void crc16_data();
    void crc16();
    void crc16CoversLongestFrame();
    void checkReply_data();
    void checkReply();
    void requestOnTheWire_data();
    void requestOnTheWire();
    void nothingWrittenToClosedOrDeletedPort();
};

void tst_Modbus_Master::crc16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint16>("crc");

    // 0x4B37 is the standard check value for this CRC over the ASCII digits 1 to 9.
    QTest::newRow("check value 123456789") << QByteArray("123456789") << quint16(0x4B37);
    // The CRC is given as a number; on the wire it goes low byte first, so 0xC4C5 becomes C5 C4
    // after the six request bytes.
    QTest::newRow("read request") << hex("010300340001") << quint16(0xC4C5);
    QTest::newRow("calibrate request") << hex("010600380002") << quint16(0xC689);
    QTest::newRow("distance reply") << hex("01030201F4") << quint16(0x53B8);
    QTest::newRow("nothing") << QByteArray() << quint16(0xFFFF);
}

void tst_Modbus_Master::crc16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint16, crc);
    QCOMPARE(crcOf(bytes), crc);
}

void tst_Modbus_Master::crc16CoversLongestFrame()
{
    // Random bytes reach table entries that the short fixed rows above never touch.
    QByteArray bytes(255, Qt::Uninitialized);
    QRandomGenerator generator(0x4d52);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    QCOMPARE(crcOf(bytes), bitwiseCrc(bytes));

    // The last byte counts too.
    bytes[254] = char(bytes.at(254) ^ 0x5A);
    // Changing only the final byte must move the table result in step with the reference, which
    // fails if the loop stops one byte short.
    QCOMPARE(crcOf(bytes), bitwiseCrc(bytes));
}

void tst_Modbus_Master::checkReply_data()
{
    QTest::addColumn<quint8>("slave");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("debugLine");

    // Prefilled output that must survive every rejected reply: data is replaced only when
    // check_reply returns Reply_Ok.
    const QByteArray untouched = hex("AABB");
    // Worked frame: slave 01, function 03, byte count 02, data 01 F4 (500), then the CRC 0x53B8
    // sent as B8 53; expected length 2 + 5 = 7 matches the actual 7.
    QTest::newRow("distance 500") << quint8(0x01) << hex("01030201F4B853") << int(Modbus_Master::Reply_Ok)
                                  << hex("01F4") << QString();
    QTest::newRow("four data bytes") << quint8(0x01) << hex("01030400100220FB4E") << int(Modbus_Master::Reply_Ok)
                                     << hex("00100220") << QString();
    QTest::newRow("function code not examined") << quint8(0x01) << hex("01040201F4B927")
                                                << int(Modbus_Master::Reply_Ok) << hex("01F4") << QString();
    // A byte count of 1 expects 1 + 5 = 6 bytes, which matches, yet two data bytes come back, the
    // second being the first CRC byte.
    QTest::newRow("odd count reaches into crc") << quint8(0x01) << hex("010301553077")
                                                << int(Modbus_Master::Reply_Ok) << hex("5530") << QString();
    QTest::newRow("no data") << quint8(0x01) << hex("01030020F0") << int(Modbus_Master::Reply_Ok) << QByteArray()
                             << QString();
    // The ID error line prints the received and then the expected address in decimal: 0x11 is 17.
    QTest::newRow("other slave") << quint8(0x01) << hex("11030201F4B853") << int(Modbus_Master::Reply_IdError)
                                 << untouched << QStringLiteral("modbus id error!  17   1");
    // 0x80 and 0x81 print as 128 and 129, so addresses are handled as unsigned bytes.
    QTest::newRow("high address compared unsigned")
        << quint8(0x81) << hex("80030201F4B853") << int(Modbus_Master::Reply_IdError) << untouched
        << QStringLiteral("modbus id error!  128   129");
    // A write echo carries no byte count; its third byte 00 makes the expected length 0 + 5 = 5
    // against an actual 8.
    QTest::newRow("write echo") << quint8(0x01) << hex("010600380002" "89C6") << int(Modbus_Master::Reply_LenError)
                                << untouched << QStringLiteral("modbus len error!  5   8");
    QTest::newRow("exception reply") << quint8(0x01) << hex("018302C0F1") << int(Modbus_Master::Reply_LenError)
                                     << untouched << QStringLiteral("modbus len error!  7   5");
    // Byte count 0xFB plus 5 is 256, which wraps to 0 in an 8-bit sum, so the line reports 0
    // against 7.
    QTest::newRow("byte count wraps") << quint8(0x01) << hex("0103FB00000000") << int(Modbus_Master::Reply_LenError)
                                      << untouched << QStringLiteral("modbus len error!  0   7");
    // 0xFF + 5 = 260 wraps to 4, while the actual 300-byte length is printed in full, so the frame
    // is rejected on length although it is long enough.
    QTest::newRow("longer than 255") << quint8(0x01) << (hex("0103FF") + QByteArray(297, '\0'))
                                     << int(Modbus_Master::Reply_LenError) << untouched
                                     << QStringLiteral("modbus len error!  4   300");
    // With the CRC bytes in the wrong order the line shows the computed CRC as hex, then the two
    // received bytes separately.
    QTest::newRow("crc swapped") << quint8(0x01) << hex("01030201F453B8") << int(Modbus_Master::Reply_CrcError)
                                 << untouched << QStringLiteral("modbus crc error!  \"53b8\"   \"53\" \"b8\"");
    // Frames under three bytes have no byte count to read, and the expected length prints as 0.
    QTest::newRow("empty") << quint8(0x01) << QByteArray() << int(Modbus_Master::Reply_LenError) << untouched
                           << QStringLiteral("modbus len error!  0   0");
    QTest::newRow("one byte") << quint8(0x01) << hex("01") << int(Modbus_Master::Reply_LenError) << untouched
                              << QStringLiteral("modbus len error!  0   1");
    QTest::newRow("two bytes") << quint8(0x01) << hex("0103") << int(Modbus_Master::Reply_LenError) << untouched
                               << QStringLiteral("modbus len error!  0   2");
}

void tst_Modbus_Master::checkReply()
{
    QFETCH(quint8, slave);
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    QFETCH(QByteArray, data);
    QFETCH(QString, debugLine);

    MessageLog messages;
    // A const master with no port: check_reply must work without a connection and without changing
    // the object.
    const Modbus_Master master(slave, nullptr);
    QByteArray out = hex("AABB");
    QCOMPARE(int(master.check_reply(frame, out)), result);
    QCOMPARE(out.toHex(' '), data.toHex(' '));
    QCOMPARE(messages.debugLines(), debugLine.isEmpty() ? QStringList() : QStringList{debugLine});
}

void tst_Modbus_Master::requestOnTheWire_data()
{
    QTest::addColumn<quint8>("slave");
    QTest::addColumn<bool>("isRead");
    QTest::addColumn<quint16>("address");
    QTest::addColumn<quint16>("value");
    QTest::addColumn<QByteArray>("wire");

    // Each request is eight bytes: slave, function 03 or 06, register address and value as
    // big-endian 16-bit words, then the CRC low byte first.
    QTest::newRow("read distance") << quint8(0x01) << true << quint16(0x0034) << quint16(1)
                                   << hex("010300340001C5C4");
    QTest::newRow("calibrate") << quint8(0x01) << false << quint16(0x0038) << quint16(2) << hex("01060038000289C6");
    QTest::newRow("restart") << quint8(0x01) << false << quint16(0x0000) << quint16(2) << hex("010600000002080B");
    QTest::newRow("factory reset") << quint8(0x01) << false << quint16(0x0000) << quint16(1)
                                   << hex("010600000001480A");
    QTest::newRow("new address 0x12") << quint8(0x01) << false << quint16(0x001A) << quint16(0x12)
                                      << hex("0106001A00122800");
}

void tst_Modbus_Master::requestOnTheWire()
{
    QFETCH(quint8, slave);
    QFETCH(bool, isRead);
    QFETCH(quint16, address);
    QFETCH(quint16, value);
    QFETCH(QByteArray, wire);

    PseudoTerminal line;
    QSerialPort port(line.slavePath());
    QVERIFY(port.open(QIODevice::ReadWrite));
    QSignalSpy written(&port, &QSerialPort::bytesWritten);
    Modbus_Master master(slave, &port);

    if (isRead)
        master.read_registers(address, value);
    else
        master.write_register(address, value);

    QCOMPARE(line.readAtLeast(wire.size()).toHex(' '), wire.toHex(' '));
    // The whole frame left in one piece.
    QTRY_COMPARE(written.count(), 1);
    // bytesWritten fires once with the full frame length, so the request went out in a single
    // write.
    QCOMPARE(written.at(0).at(0).toLongLong(), qint64(wire.size()));
}

void tst_Modbus_Master::nothingWrittenToClosedOrDeletedPort()
{
    PseudoTerminal line;
    // The port lives in a unique_ptr so it can be destroyed while the master still holds its
    // pointer.
    auto port = std::make_unique<QSerialPort>(line.slavePath());
    MessageLog messages;
    Modbus_Master master(0x01, port.get());

    master.read_registers(0x0034, 1);   // never opened
    QVERIFY(port->open(QIODevice::ReadWrite));
    port->close();
    master.write_register(0x0038, 2);   // closed again
    port.reset();
    master.write_register(0x0000, 1);   // deleted

    // Across never-opened, closed and deleted ports nothing reaches the line and no warning is
    // logged.
    QVERIFY(line.readAvailable().isEmpty());
    QCOMPARE(messages.warnings(), QStringList());
}

QTEST_GUILESS_MAIN(tst_Modbus_Master)
#include "tst_modbus_master.moc"
