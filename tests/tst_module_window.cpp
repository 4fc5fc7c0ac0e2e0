/*
 * Opens sensor module windows through Console::addModule on a pty and checks their form, the
 * polling of the distance register and the write commands behind their four buttons. The peer on
 * the line is a libmodbus slave running on the pty master, a LineResponder that answers polls, or
 * the test itself writing raw replies and reading raw requests. Input dialogs are answered by an
 * InputDialogAnswerer created before the click that opens them.
 */
#include "console.h"
#include "sim/input_dialog_answerer.h"
#include "libmodbus_slave.h"
#include "line_responder.h"
#include "message_log.h"
#include "pseudo_terminal.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLCDNumber>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

// The write requests among what the line has seen, polls left out.
QList<QByteArray> writeRequests(const QByteArray &wire)
{
    QList<QByteArray> writes;
    // The wire is cut into 8-byte pieces from the start, which assumes every request is eight
    // bytes; a piece counts as a write when its second byte, the function code, is 0x06, so polls
    // with 03 drop out, and a trailing partial piece is ignored.
    for (int at = 0; at + 8 <= wire.size(); at += 8) {
        if (wire.at(at + 1) == 0x06)
            writes.append(wire.mid(at, 8).toHex(' '));
    }
    return writes;
}

} // namespace

class tst_ModuleWindow : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void pollsAndShowsLibmodbusSlave();
    void commandsReachLibmodbusSlave_data();
    void commandsReachLibmodbusSlave();
    void setIdTexts_data();
    void setIdTexts();
    void echoIsNeverShown();
    void pollingGoesOnBehindDialog();
};

void tst_ModuleWindow::form()
{
    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    // addModule takes the address as hex text; "5" gives device_id 0x05, and the title shows it
    // unpadded.
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("5"));

    QCOMPARE(module->objectName(), QStringLiteral("Window_Sensor_Tof"));
    QCOMPARE(module->windowTitle(), QStringLiteral("Tof Module ID:0x5"));
    QCOMPARE(module->device_id, quint8(0x05));
    QVERIFY(module->isWindow());
    // Without a parent each module is its own top-level window; it is deleted when closed, and
    // closing it does not quit the application.
    QVERIFY(!module->parent());
    QCOMPARE(module->size(), QSize(374, 158));
    QCOMPARE(module->minimumSize(), QSize(374, 158));
    QCOMPARE(module->maximumSize(), QSize(374, 158));
    QVERIFY(module->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!module->testAttribute(Qt::WA_QuitOnClose));

    auto *buttons = module->findChild<QWidget *>(QStringLiteral("horizontalLayoutWidget"));
    QCOMPARE(buttons->geometry(), QRect(7, 110, 361, 41));
    auto *buttonRow = buttons->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
    QCOMPARE(buttonRow->contentsMargins(), QMargins());
    const QStringList names{QStringLiteral("pushButton_setid"), QStringLiteral("pushButton_adjust"),
                            QStringLiteral("pushButton_reset"), QStringLiteral("pushButton_reboot")};
    const QStringList texts{QStringLiteral("设置ID"), QStringLiteral("校准"), QStringLiteral("恢复出厂"),
                            QStringLiteral("重启")};
    QCOMPARE(buttonRow->count(), 4);
    for (int i = 0; i < names.size(); ++i) {
        auto *item = qobject_cast<QPushButton *>(buttonRow->itemAt(i)->widget());
        QCOMPARE(item->objectName(), names.at(i));
        QCOMPARE(item->text(), texts.at(i));
    }

    auto *readout = module->findChild<QWidget *>(QStringLiteral("horizontalLayoutWidget_2"));
    QCOMPARE(readout->geometry(), QRect(0, 0, 371, 101));
    auto *readoutRow = readout->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout_2"));
    QCOMPARE(readoutRow->contentsMargins(), QMargins());
    auto *label = qobject_cast<QLabel *>(readoutRow->itemAt(0)->widget());
    QCOMPARE(label->objectName(), QStringLiteral("label"));
    QCOMPARE(label->text(), QStringLiteral("距离"));
    QCOMPARE(label->font().family(), QStringLiteral("宋体"));
    QCOMPARE(label->font().pointSize(), 36);
    auto *display = qobject_cast<QLCDNumber *>(readoutRow->itemAt(1)->widget());
    // The LCD second in the readout row must be the one displayOf returns, so the other tests read
    // the value the operator sees.
    QCOMPARE(display, displayOf(module));
    QCOMPARE(display->frameShape(), QFrame::NoFrame);
    QCOMPARE(display->intValue(), 0);
    QCOMPARE(display->mode(), QLCDNumber::Dec);
}

void tst_ModuleWindow::pollsAndShowsLibmodbusSlave()
{
    PseudoTerminal line;
    // The libmodbus slave answers on the pty master as address 0x01, with register 0x0034 holding
    // the distance.
    LibmodbusSlave slave(line.masterFd(), 0x01);
    slave.setRegister(0x0034, 500);
    Console console;
    console.connectTo(line.slavePath());

    Window_Sensor_Tof *module = console.addModule(QStringLiteral("01"));
    QTRY_COMPARE(displayOf(module)->intValue(), 500);
    // The new register value reaches the display only if the window keeps polling after the first
    // reading.
    slave.setRegister(0x0034, 1234);
    QTRY_COMPARE(displayOf(module)->intValue(), 1234);
}

void tst_ModuleWindow::commandsReachLibmodbusSlave_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<quint16>("reg");
    QTest::addColumn<quint16>("value");

    // Only set ID opens an input dialog; the other rows type nothing.
    QTest::newRow("calibrate") << "pushButton_adjust" << "" << quint16(0x0038) << quint16(2);
    QTest::newRow("restart") << "pushButton_reboot" << "" << quint16(0x0000) << quint16(2);
    QTest::newRow("factory reset") << "pushButton_reset" << "" << quint16(0x0000) << quint16(1);
    // The typed "12" is read as hex, so register 0x001A receives 0x12.
    QTest::newRow("new address") << "pushButton_setid" << "12" << quint16(0x001A) << quint16(0x12);
}

void tst_ModuleWindow::commandsReachLibmodbusSlave()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, typed);
    QFETCH(quint16, reg);
    QFETCH(quint16, value);

    PseudoTerminal line;
    LibmodbusSlave slave(line.masterFd(), 0x01);
    Console console;
    console.connectTo(line.slavePath());
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("1"));
    const QString title = module->windowTitle();

    // Created before the click so it is ready for any dialog the click opens; rows without a
    // dialog leave it unused.
    InputDialogAnswerer answerer(typed);
    module->findChild<QPushButton *>(buttonName)->click();
    QTRY_COMPARE(slave.registerValue(reg), value);
    // Nothing about the window changes.
    QCOMPARE(module->windowTitle(), title);
    QCOMPARE(module->device_id, quint8(0x01));
    const int replies = slave.replies();
    // More than two further replies after the command show that polling goes on once the command
    // has been sent.
    QTRY_VERIFY(slave.replies() > replies + 2);
}

void tst_ModuleWindow::setIdTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("frame");

    // Upper and lower case give the same frame; the ID goes in the low byte of the value, followed
    // by its CRC.
    QTest::newRow("1A") << "1A" << true << "01 06 00 1a 00 1a 29 c6";
    QTest::newRow("1a") << "1a" << true << "01 06 00 1a 00 1a 29 c6";
    QTest::newRow("FF") << "FF" << true << "01 06 00 1a 00 ff e8 4d";
    QTest::newRow("05") << "05" << true << "01 06 00 1a 00 05 68 0e";
    // Anything but exactly two hex digits, and a cancelled dialog, sends no write at all.
    QTest::newRow("one digit") << "5" << true << "";
    QTest::newRow("three characters") << "0x5" << true << "";
    QTest::newRow("cancel") << "12" << false << "";
    QTest::newRow("zz") << "zz" << true << "";
    QTest::newRow("1g") << "1g" << true << "";
}

void tst_ModuleWindow::setIdTexts()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(QString, frame);

    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("1"));

    InputDialogAnswerer answerer(typed, confirm ? InputDialogAnswerer::Confirm : InputDialogAnswerer::Cancel);
    button(module, "pushButton_setid")->click();
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QStringLiteral("设置传感器ID"));
    QCOMPARE(answerer.label(), QStringLiteral("设置ID:"));

    // A couple of polls behind the command show that everything has left.
    QByteArray wire;
    QTRY_VERIFY((wire += line.readAvailable()).size() >= 4 * 8);
    const QList<QByteArray> expected = frame.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{frame.toLatin1()};
    QCOMPARE(writeRequests(wire), expected);
    // The title keeps the old address even after a valid new ID has been sent.
    QCOMPARE(module->windowTitle(), QStringLiteral("Tof Module ID:0x1"));
}

void tst_ModuleWindow::echoIsNeverShown()
{
    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("1"));
    line.write(distanceReply(0x01, 321));
    QTRY_COMPARE(displayOf(module)->intValue(), 321);

    MessageLog messages;
    // The module's own calibrate request fed back as an echo: check_reply rejects it on length, 5
    // against 8, and the display keeps 321.
    line.write(QByteArray::fromHex("01060038000289C6"));
    QTRY_COMPARE(messages.debugLines(), QStringList{QStringLiteral("modbus len error!  5   8")});
    QCOMPARE(displayOf(module)->intValue(), 321);
}

void tst_ModuleWindow::pollingGoesOnBehindDialog()
{
    PseudoTerminal line;
    Console console;
    console.connectTo(line.slavePath());
    // LineResponder answers the module's polls so that values keep arriving.
    LineResponder responder(line);
    Window_Sensor_Tof *module = console.addModule(QStringLiteral("1"));
    QTRY_VERIFY(displayOf(module)->intValue() > 0);

    // While the operator looks at the set-ID dialog, values keep coming.
    int shownWhileOpen = 0;
    QTimer watcher;
    // Passing module as context ties the connection to the window, so the lambda stops running if
    // the window is destroyed.
    watcher.callOnTimeout(module, [&] {
        // Ticks do nothing unless the set-ID dialog is the active modal widget; then the first
        // tick records the shown value and a later tick closes the dialog once the value has
        // grown.
        if (!qobject_cast<QInputDialog *>(QApplication::activeModalWidget()))
            return;
        const int now = displayOf(module)->intValue();
        if (shownWhileOpen == 0)
            shownWhileOpen = now;
        else if (now > shownWhileOpen)
            QApplication::activeModalWidget()->close();
    });
    watcher.start(10);
    // click returns only after the watcher closes the dialog, so a nonzero record shows the
    // display was read while the dialog was open.
    button(module, "pushButton_setid")->click();
    QVERIFY(shownWhileOpen > 0);
}

QTEST_MAIN(tst_ModuleWindow)
#include "tst_module_window.moc"
