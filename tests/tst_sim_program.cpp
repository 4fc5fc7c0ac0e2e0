/*
 * Runs the simulator executable as a child process and checks its behaviour from outside. Each
 * test starts it with arguments, then waits for it to print the serial path it serves as its first
 * stdout line. The served tests then talk Modbus RTU on that path and stop the program. The help
 * and bad-argument tests only look at exit code and output.
 */
#include "sim/rtu_frame.h"

#include "pseudo_terminal.h"

#include <QProcess>
#include <QSerialPort>
#include <QTest>

#include <csignal>

namespace {

const QString Program = QStringLiteral(MERIDAN_SIM_PATH);
const QByteArray ReadDistance1A = QByteArray::fromHex("1A 03 00 34 00 01 C6 2F");

// Waits up to ten seconds for a complete line; on timeout it returns an empty array, so the
// caller's path check fails instead of the test hanging.
QByteArray firstLine(QProcess &process)
{
    if (!QTest::qWaitFor([&] { return process.canReadLine(); }, 10000))
        return {};
    return process.readLine().trimmed();
}

} // namespace

class tst_SimProgram : public QObject
{
    Q_OBJECT

private slots:
    void servesUntilSignalled_data();
    void servesUntilSignalled();
    void servesDevice();
    void help();
    void badArgumentExitsWithTwo();
};

void tst_SimProgram::servesUntilSignalled_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void tst_SimProgram::servesUntilSignalled()
{
    QFETCH(int, signalNumber);

    QProcess sim;
    sim.start(Program, {QStringLiteral("--modules"), QStringLiteral("1,0x1A"), QStringLiteral("--verbose")});
    const QString path = QString::fromLocal8Bit(firstLine(sim));
    // Without --device the program must report a /dev/pts/ path; the path is the failure message,
    // so an empty result from a timeout is visible.
    QVERIFY2(path.startsWith(QLatin1String("/dev/pts/")), qPrintable(path));

    QSerialPort port(path);
    port.setBaudRate(QSerialPort::Baud115200);
    QVERIFY(port.open(QIODevice::ReadWrite));
    port.write(ReadDistance1A);
    QByteArray reply;
    // QTRY_VERIFY re-evaluates the expression, so each retry appends newly arrived bytes until at
    // least seven are held; the next check then rejects any extra bytes.
    QTRY_VERIFY((reply += port.readAll()).size() >= 7);
    QCOMPARE(reply.size(), 7);
    QCOMPARE(reply.left(3), QByteArray::fromHex("1A 03 02"));
    QVERIFY(RtuFrame::crcMatches(reply));
    QByteArray log;
    // With --verbose each received frame is logged to stderr as "<- " plus space-separated
    // lowercase hex, the form toHex(' ') produces.
    QTRY_VERIFY((log += sim.readAllStandardError()).contains("<- " + ReadDistance1A.toHex(' ')));

    ::kill(pid_t(sim.processId()), signalNumber);
    // A normal exit with code 0 shows the signal was handled and the program returned, rather than
    // being killed by it.
    QTRY_COMPARE(sim.state(), QProcess::NotRunning);
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
}

void tst_SimProgram::servesDevice()
{
    PseudoTerminal line;
    QProcess sim;
    // 26 decimal is 0x1A, so the same request frame is answered here.
    sim.start(Program, {QStringLiteral("--modules"), QStringLiteral("26"), QStringLiteral("--device"),
                        line.slavePath()});
    QCOMPARE(QString::fromLocal8Bit(firstLine(sim)), line.slavePath());

    line.write(ReadDistance1A);
    const QByteArray reply = line.readAtLeast(7);
    QCOMPARE(reply.left(3), QByteArray::fromHex("1A 03 02"));
    QVERIFY(RtuFrame::crcMatches(reply));

    // On Unix terminate sends SIGTERM.
    sim.terminate();
    QTRY_COMPARE(sim.state(), QProcess::NotRunning);
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
}

void tst_SimProgram::help()
{
    QProcess sim;
    sim.start(Program, {QStringLiteral("--help")});
    QTRY_COMPARE(sim.state(), QProcess::NotRunning);
    QCOMPARE(sim.exitCode(), 0);
    const QByteArray help = sim.readAllStandardOutput();
    QVERIFY2(help.contains("--modules") && help.contains("--half-duplex"), help.constData());
}

void tst_SimProgram::badArgumentExitsWithTwo()
{
    QProcess sim;
    // The value 300 must be refused: exit code 2, nothing on stdout, and a message naming
    // --modules on stderr.
    sim.start(Program, {QStringLiteral("--modules"), QStringLiteral("1,300")});
    QTRY_COMPARE(sim.state(), QProcess::NotRunning);
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardOutput().isEmpty());
    QVERIFY(sim.readAllStandardError().contains("--modules"));
}

QTEST_GUILESS_MAIN(tst_SimProgram)
#include "tst_sim_program.moc"
