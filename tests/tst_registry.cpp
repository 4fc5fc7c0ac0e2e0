/*
 * Tests the address registry that Console keeps for module windows and the guard that reads
 * incoming bytes for them. Modules register by a typed hex address. The guard waits for five bytes
 * and, when their first byte is no registered address, prints those five to standard output and
 * drops what else is buffered. Later tests check that closing a window, closing the connection or
 * losing the line stops the affected windows, and that eight modules all keep being updated.
 */
#include "console.h"
#include "sim/input_dialog_answerer.h"
#include "line_responder.h"
#include "message_log.h"
#include "pseudo_terminal.h"
#include "stdout_capture.h"

#include <QLCDNumber>
#include <QTest>

namespace {

// Builds the expected stdout of one dump: the header line, then each byte as 0x and unpadded
// lowercase hex with a trailing space, then a newline; 01 03 02 00 63 becomes "0x1 0x3 0x2 0x0
// 0x63 \n".
QByteArray dumpOf(const char *hexBytes)
{
    QByteArray dump("串口数据出错\n");
    for (const char byte : QByteArray::fromHex(hexBytes))
        dump += "0x" + QByteArray::number(quint8(byte), 16) + ' ';
    return dump + '\n';
}

} // namespace

class tst_Registry : public QObject
{
    Q_OBJECT

private slots:
    void registerByTypedAddress_data();
    void registerByTypedAddress();
    void guardWaitsForFiveBytes();
    void guardDumpsUnclaimedBurst();
    void guardLeavesRegisteredAddress();
    void closedWindowNoLongerClaims();
    void closingConnectionStopsWindows();
    void vanishedLineStopsWindows();
    void pollsKeepTheirPhase();
};

void tst_Registry::registerByTypedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("title");

    // Accepted addresses are logged and titled in uppercase hex without leading zeros, so "1a"
    // shows as 0x1A and "05" as 0x5.
    QTest::newRow("1a") << "1a" << true << "添加设备成功 ID:0x1A\n" << "Tof Module ID:0x1A";
    QTest::newRow("05") << "05" << true << "添加设备成功 ID:0x5\n" << "Tof Module ID:0x5";
    QTest::newRow("FF") << "FF" << true << "添加设备成功 ID:0xFF\n" << "Tof Module ID:0xFF";
    // Address 0 is accepted like any other byte value.
    QTest::newRow("0 on purpose") << "0" << true << "添加设备成功 ID:0x0\n" << "Tof Module ID:0x0";
    QTest::newRow("cancel") << "1a" << false << "" << "";
    QTest::newRow("empty") << "" << true << "添加设备失败 ID:\n" << "";
    QTest::newRow("not hexadecimal") << "xyz" << true << "添加设备失败 ID:xyz\n" << "";
    QTest::newRow("1FF is no byte") << "1FF" << true << "添加设备失败 ID:1FF\n" << "";
    // Anything above 0xFF is refused, and the failure line repeats the text exactly as typed.
    QTest::newRow("100 is not broadcast") << "100" << true << "添加设备失败 ID:100\n" << "";
    QTest::newRow("above 0xFFFF") << "10000" << true << "添加设备失败 ID:10000\n" << "";
}

void tst_Registry::registerByTypedAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(QString, logLine);
    QFETCH(QString, title);

    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    // Clearing drops the open line so that only the add result is compared.
    console.log->clear();

    InputDialogAnswerer answerer(typed, confirm ? InputDialogAnswerer::Confirm : InputDialogAnswerer::Cancel);
    console.addButton->click();
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QStringLiteral("传感器ID"));
    QCOMPARE(answerer.label(), QStringLiteral("传感器ID:"));

    QCOMPARE(console.log->toPlainText(), logLine);
    const QList<Window_Sensor_Tof *> modules = moduleWindows();
    QCOMPARE(modules.size(), title.isEmpty() ? 0 : 1);
    if (!title.isEmpty()) {
        QCOMPARE(modules.first()->windowTitle(), title);
        QVERIFY(modules.first()->isVisible());
    }
}

void tst_Registry::guardWaitsForFiveBytes()
{
    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    StdoutCapture out;

    // A fragment stays until the fifth byte comes; then it goes as a whole.
    line.write(QByteArray::fromHex("80FF0102"));
    // Registering module 7 while the four bytes wait does not flush them; their head 0x80 is still
    // unclaimed when the fifth byte arrives.
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("7"));
    line.write(QByteArray::fromHex("03"));
    QTRY_COMPARE(out.text(), dumpOf("80FF010203"));

    // Nothing of it is left to spoil the next reply.
    line.write(distanceReply(0x07, 1234));
    QTRY_COMPARE(displayOf(module)->intValue(), 1234);
}

void tst_Registry::guardDumpsUnclaimedBurst()
{
    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("1"));
    StdoutCapture out;

    // A reply behind an unclaimed head is lost with it.
    line.write(QByteArray::fromHex("110302") + QByteArray(12, '\x5A') + distanceReply(0x01, 77).left(5));
    // Only the first five bytes are printed; the remaining 5A bytes and the partial reply behind
    // them are dropped without a dump.
    QTRY_COMPARE(out.text(), dumpOf("1103025A5A"));
    line.write(distanceReply(0x01, 500));
    QTRY_COMPARE(displayOf(module)->intValue(), 500);
    // The output is unchanged after the valid reply, so nothing from the burst was dumped late.
    QCOMPARE(out.text(), dumpOf("1103025A5A"));
}

void tst_Registry::guardLeavesRegisteredAddress()
{
    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    console.addModule(QStringLiteral("2"));
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("AB"));
    StdoutCapture out;

    line.write(distanceReply(0xAB, 0x8000));
    // 0x8000 and 0xFFFF show as 32768 and 65535, so the register is displayed as an unsigned
    // 16-bit value.
    QTRY_COMPARE(displayOf(module)->intValue(), 32768);
    line.write(distanceReply(0xAB, 0xFFFF));
    QTRY_COMPARE(displayOf(module)->intValue(), 65535);
    QCOMPARE(out.text(), QByteArray());
}

void tst_Registry::closedWindowNoLongerClaims()
{
    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    QPointer<Window_Sensor_Tof> first = console.addModule(QStringLiteral("11"));
    Window_Sensor_Tof *second = console.addModule(QStringLiteral("22"));
    StdoutCapture out;

    first->close();
    // WA_DeleteOnClose deletes the window later in the event loop, so the QPointer is polled until
    // it clears.
    QTRY_VERIFY(first.isNull());

    line.write(distanceReply(0x11, 5));
    // The closed window's address no longer counts, so its reply is now dumped.
    QTRY_COMPARE(out.text(), dumpOf("1103020005"));
    // The entries behind it still count.
    line.write(distanceReply(0x22, 6));
    QTRY_COMPARE(displayOf(second)->intValue(), 6);
    QCOMPARE(out.text(), dumpOf("1103020005"));
}

void tst_Registry::closingConnectionStopsWindows()
{
    MessageLog messages;
    PseudoTerminal oldLine;
    Console console;
    console.connectTo(oldLine.slavePath());
    LineResponder oldModules(oldLine);
    QPointer<Window_Sensor_Tof> oldModule = console.addModule(QStringLiteral("1"));
    QTRY_VERIFY(displayOf(oldModule)->intValue() > 0);

    console.connectButton->click();
    QVERIFY(console.isClosed());
    const int shown = displayOf(oldModule)->intValue();
    // The number of requests the old responder has seen so far, which must not grow once the
    // connection is closed.
    const int polled = oldModules.requests().size();

    // On a new connection the old window neither polls nor commands.
    PseudoTerminal newLine;
    console.connectTo(newLine.slavePath());
    StdoutCapture out;
    button(oldModule, "pushButton_adjust")->click();
    console.addModule(QStringLiteral("2"));
    QByteArray wire;
    QTRY_VERIFY((wire += newLine.readAvailable()).size() >= 3 * 8);
    // Every eight-byte frame on the new line is the poll for address 2, so the old window sent
    // neither its calibrate command nor a poll.
    for (int at = 0; at + 8 <= wire.size(); at += 8)
        QCOMPARE(wire.mid(at, 8).toHex(' '), QByteArray::fromHex("020300340001C5F7").toHex(' '));
    QCOMPARE(oldModules.requests().size(), polled);
    QCOMPARE(displayOf(oldModule)->intValue(), shown);
    QVERIFY(oldModule->isVisible());

    // Yet its address still counts for the guard while it is open: bytes it
    // leads stay through several polls, and go once the window is closed.
    newLine.write(distanceReply(0x01, 99));
    wire.clear();
    QTRY_VERIFY((wire += newLine.readAvailable()).size() >= 3 * 8);
    QCOMPARE(out.text(), QByteArray());
    oldModule->close();
    QTRY_VERIFY(oldModule.isNull());
    // One more byte makes the guard look at its buffer again; with address 1 no longer registered,
    // the held reply's five bytes are dumped, 0x63 being 99.
    newLine.write(QByteArray(1, '\0'));
    QTRY_COMPARE(out.text(), dumpOf("0103020063"));
    // Neither the stopped window's click nor the closed port produced a warning.
    QCOMPARE(messages.warnings(), QStringList());
}

void tst_Registry::vanishedLineStopsWindows()
{
    MessageLog messages;
    Console console;
    auto line = std::make_unique<PseudoTerminal>();
    console.connectTo(line->slavePath());
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("3"));
    // At least one poll must have gone out before the line is removed.
    QVERIFY(line->readAtLeast(8).size() >= 8);

    line.reset();
    QTRY_VERIFY(console.isClosed());
    QVERIFY(console.log->toPlainText().endsWith(QStringLiteral("串口异常断开!\n")));
    // Clicking reboot on the stopped window leaves it open and logs no warning.
    button(module, "pushButton_reboot")->click();
    QVERIFY(module->isVisible());
    QCOMPARE(messages.warnings(), QStringList());
}

void tst_Registry::pollsKeepTheirPhase()
{
    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    LineResponder modules(line);

    // Eight modules, added at an operator's pace on a line that answers at once.
    QList<Window_Sensor_Tof *> windows;
    // Addresses 1 to 8 are passed as decimal digits, which read the same in hex.
    for (int address = 1; address <= 8; ++address) {
        windows.append(console.addModule(QString::number(address)));
        QTest::qWait(40);  // the operator's pace, not a wait for a result
    }
    // Long enough for coarse timers to have drifted into one burst.
    QTRY_VERIFY_WITH_TIMEOUT(modules.answered() >= 8 * 10 * 2, 10000);

    // A snapshot of every display, each of which must rise again within three seconds, so no
    // module has dropped out of the polling.
    QVector<int> seen;
    for (Window_Sensor_Tof *module : windows)
        seen.append(displayOf(module)->intValue());
    for (int i = 0; i < windows.size(); ++i)
        QTRY_VERIFY_WITH_TIMEOUT(displayOf(windows.at(i))->intValue() > seen.at(i), 3000);
}

QTEST_MAIN(tst_Registry)
#include "tst_registry.moc"
