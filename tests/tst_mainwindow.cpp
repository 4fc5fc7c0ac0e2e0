/*
 * Drives the main window through a Console test wrapper and checks its fixed form, the serial
 * connection lifecycle and the log it writes. Each test builds a fresh Console. Tests that need a
 * live line first create a PseudoTerminal and pass its slave path to connectTo, so the window
 * talks to a pty. After each step the test reads the log text, the isOpen/isClosed state and the
 * portObjects count, and the open, close, failure and disconnect lines must appear in exactly the
 * order traced. Bytes the guard rejects are read from standard output through StdoutCapture.
 */
#include "console.h"
#include "message_log.h"
#include "pseudo_terminal.h"
#include "stdout_capture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <ctime>

namespace {

// std::clock reports processor time used by this process, not wall time, so dividing by
// CLOCKS_PER_SEC gives CPU seconds that can be set against a QElapsedTimer interval.
double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

// Each slot runs as a test; a slot ending in _data only fills rows, which QTest feeds one at a
// time to the slot of the same name without the suffix.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void windowFrame();
    void openAndClose();
    void openFailure_data();
    void openFailure();
    void reopenGuardsTheNewPort();
    void refreshListsEachPortOnce();
    void logKeepsCaretAtEnd();
    void vanishedLineClosesConnection();
};

void tst_MainWindow::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    // Geometries are in the central widget's coordinates; the enabled column is checked for every
    // row, the text column only for buttons and combo boxes.
    QTest::newRow("connect") << "pushButton_com_connect" << "QPushButton" << QRect(0, 70, 101, 41) << "连接" << true;
    QTest::newRow("ports") << "comboBox_com" << "QComboBox" << QRect(0, 0, 101, 31) << "" << true;
    QTest::newRow("refresh") << "pushButton_com_flash" << "QPushButton" << QRect(0, 30, 101, 41) << "刷新串口"
                             << true;
    QTest::newRow("log") << "textEdit_log" << "QTextEdit" << QRect(160, 0, 241, 291) << "" << true;
    // The add-device button is the only control in these rows expected to start disabled.
    QTest::newRow("add") << "pushButton_add_device" << "QPushButton" << QRect(0, 200, 101, 91) << "添加设备"
                         << false;
    QTest::newRow("device type") << "comboBox_device" << "QComboBox" << QRect(0, 160, 101, 28) << "vl53_tof"
                                 << true;
    QTest::newRow("menu bar") << "menubar" << "QMenuBar" << QRect(0, 0, 424, 25) << "" << true;
}

void tst_MainWindow::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    MainWindow window;
    auto *widget = window.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->isEnabled(), enabled);
    // The menu bar belongs to the main window rather than the central widget, so parent and
    // geometry are compared for the other rows only.
    if (name != QLatin1String("menubar")) {
        QCOMPARE(widget->parentWidget(), window.centralWidget());
        QCOMPARE(widget->geometry(), geometry);
    }
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), text);
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        QCOMPARE(combo->currentText(), text);
    if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        QVERIFY(edit->toPlainText().isEmpty());
        QVERIFY(!edit->isReadOnly());
    }
}

void tst_MainWindow::windowFrame()
{
    Console console;
    QCOMPARE(console.window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(console.window.windowTitle(), QStringLiteral("Meridan"));
    // Equal size, minimum and maximum make the window a fixed 424 by 323.
    QCOMPARE(console.window.size(), QSize(424, 323));
    QCOMPARE(console.window.minimumSize(), QSize(424, 323));
    QCOMPARE(console.window.maximumSize(), QSize(424, 323));
    QCOMPARE(console.window.centralWidget()->objectName(), QStringLiteral("centralwidget"));
    QCOMPARE(console.window.menuBar()->objectName(), QStringLiteral("menubar"));
    QVERIFY(console.window.menuBar()->actions().isEmpty());
    QVERIFY(!console.window.findChild<QStatusBar *>());
    QVERIFY(!console.window.findChild<QToolBar *>());
    // The port list stays empty until refresh is clicked, while the device-type list already holds
    // its one entry.
    QCOMPARE(console.ports->count(), 0);
    QCOMPARE(console.deviceTypes->count(), 1);
    QVERIFY(console.isClosed());
}

void tst_MainWindow::openAndClose()
{
    PseudoTerminal line;
    Console console;

    console.connectTo(line.slavePath());
    QVERIFY(console.isOpen());
    QCOMPARE(console.log->toPlainText(), QStringLiteral("串口打开成功!\n"));
    QCOMPARE(console.portObjects(), 1);
    const auto *port = console.window.findChild<QSerialPort *>();
    // slavePath is a full device path while QSerialPort::portName holds only the name without the
    // directory, hence endsWith rather than equality.
    QVERIFY(line.slavePath().endsWith(port->portName()));
    QCOMPARE(port->baudRate(), 115200);
    QCOMPARE(port->dataBits(), QSerialPort::Data8);
    QCOMPARE(port->parity(), QSerialPort::NoParity);
    QCOMPARE(port->stopBits(), QSerialPort::OneStop);
    QCOMPARE(port->flowControl(), QSerialPort::NoFlowControl);

    // The connect button toggles: with a port open, clicking it closes the port, appends the close
    // line and leaves no port object.
    console.connectButton->click();
    QVERIFY(console.isClosed());
    QCOMPARE(console.log->toPlainText(), QStringLiteral("串口打开成功!\n串口关闭!\n"));
    QCOMPARE(console.portObjects(), 0);
}

void tst_MainWindow::openFailure_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<bool>("heldElsewhere");

    // This row leaves portName empty, so the connect button is clicked while the still empty port
    // list offers nothing to open.
    QTest::newRow("no port chosen") << QString() << false;
    QTest::newRow("no such port") << QStringLiteral("/dev/ttyMERIDAN_NONE") << false;
    QTest::newRow("not a serial device") << QStringLiteral("/dev/null") << false;
    QTest::newRow("held by another program") << QString() << true;
}

void tst_MainWindow::openFailure()
{
    QFETCH(QString, portName);
    QFETCH(bool, heldElsewhere);

    PseudoTerminal line;
    // holder is built for every row but opened only for the held row, where it keeps the pty busy
    // before the console tries it.
    QSerialPort holder(line.slavePath());
    if (heldElsewhere) {
        QVERIFY(holder.open(QIODevice::ReadWrite));
        portName = line.slavePath();
    }

    Console console;
    if (portName.isEmpty())
        console.connectButton->click();
    else
        console.connectTo(portName);

    // Every failure ends the same way: closed, a single failure line, and no port object left
    // behind.
    QVERIFY(console.isClosed());
    QCOMPARE(console.log->toPlainText(), QStringLiteral("串口打开失败!\n"));
    QCOMPARE(console.portObjects(), 0);
}

void tst_MainWindow::reopenGuardsTheNewPort()
{
    PseudoTerminal line;
    Console console;
    StdoutCapture out;

    console.connectTo(line.slavePath());
    // QPointer nulls itself when the port is deleted, which lets the test see that closing frees
    // the first port object.
    const QPointer<QSerialPort> firstPort = console.window.findChild<QSerialPort *>();
    console.connectButton->click();
    QVERIFY(firstPort.isNull());
    console.connectButton->click();
    QVERIFY(console.isOpen());
    QCOMPARE(console.portObjects(), 1);

    // Nothing is registered, so the guard dumps and drops whatever comes.
    line.write(QByteArray::fromHex("110302 01F4"));
    // With no module registered the guard dumps the five bytes to standard output, which shows it
    // is attached to the new port and not to the deleted one.
    QTRY_COMPARE(out.text(), QByteArray("串口数据出错\n0x11 0x3 0x2 0x1 0xf4 \n"));
    QCOMPARE(console.log->toPlainText(), QStringLiteral("串口打开成功!\n串口关闭!\n串口打开成功!\n"));
}

void tst_MainWindow::refreshListsEachPortOnce()
{
    Console console;
    QStringList expected;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        expected.append(info.portName());

    // After two refreshes the list must hold each available port exactly once, not twice.
    console.refreshButton->click();
    console.refreshButton->click();

    QStringList listed;
    for (int i = 0; i < console.ports->count(); ++i)
        listed.append(console.ports->itemText(i));
    QCOMPARE(listed, expected);
    // currentIndex is -1 for an empty combo box and 0 once items exist.
    QCOMPARE(console.ports->currentIndex(), expected.isEmpty() ? -1 : 0);
    QVERIFY(console.log->toPlainText().isEmpty());
}

void tst_MainWindow::logKeepsCaretAtEnd()
{
    PseudoTerminal line;
    Console console;
    console.log->insertPlainText(QStringLiteral("operator note "));
    QCOMPARE(console.log->textCursor().position(), console.log->toPlainText().size());

    // A click elsewhere moves the caret: the next line lands there, then
    // the caret returns to the end.
    QTextCursor cursor = console.log->textCursor();
    cursor.setPosition(0);
    console.log->setTextCursor(cursor);
    console.connectTo(line.slavePath());

    QCOMPARE(console.log->toPlainText(), QStringLiteral("串口打开成功!\noperator note "));
    QCOMPARE(console.log->textCursor().position(), console.log->toPlainText().size());
    QVERIFY(!console.log->textCursor().hasSelection());
}

void tst_MainWindow::vanishedLineClosesConnection()
{
    Console console;
    {
        PseudoTerminal line;
        console.connectTo(line.slavePath());
        QVERIFY(console.isOpen());
    } // the master side closes: the adapter is gone

    // The console notices the lost line on its own through the event loop, so QTRY polls until it
    // reports closed.
    QTRY_VERIFY(console.isClosed());
    QCOMPARE(console.log->toPlainText(), QStringLiteral("串口打开成功!\n串口异常断开!\n"));
    QCOMPARE(console.portObjects(), 0);

    // Nothing keeps spinning on the dead line.
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(500);  // an observation window, not a wait for a result
    // CPU time must stay below half of the elapsed wall time; any loop that kept running against
    // the dead descriptor would use close to one CPU second per second and fail this.
    QVERIFY2(processCpuSeconds() - cpuBefore < 0.5 * wall.elapsed() / 1000.0, "busy after the line vanished");

    PseudoTerminal another;
    console.connectTo(another.slavePath());
    QVERIFY(console.isOpen());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
