/*
 * Checks the simulated bus against two independent Modbus masters over a pseudo-terminal:
 * libmodbus called on a worker thread, and the mbpoll tool run as a child process. The Qt event
 * loop that serves the bus must keep running in the test thread. So the tests poll with
 * QTRY_VERIFY_WITH_TIMEOUT until the master finishes, then compare what it saw with the bus's
 * signals.
 */
#include "sim/module_bus.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <modbus.h>

#include <cerrno>
#include <future>

namespace {

const QString Mbpoll = QStringLiteral("/usr/bin/mbpoll");

QStringList mbpollArguments(const QString &port)
{
    // RTU at 115200 baud, no parity, slave 1, zero-based references so "-r 52" means register
    // 0x0034, a single poll and a 2 s timeout.
    return {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QStringLiteral("115200"),
            QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-a"), QStringLiteral("1"),
            QStringLiteral("-0"), QStringLiteral("-1"), QStringLiteral("-o"), QStringLiteral("2"),
            port};
}

// mbpoll as the master for one request, run beside the event loop that serves the bus.
class MbpollRun
{
public:
    MbpollRun(const QString &port, const QStringList &request)
    {
        // Merged channels make output() include stderr, which the failure messages print.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(Mbpoll, mbpollArguments(port) + request);
    }
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    bool succeeded() const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0; }
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    QProcess m_process;
};

// What libmodbus saw, one exchange after the other.
struct LibmodbusSession
{
    bool connected = false;
    // A value of -1 means "not reached". libmodbus returns the number of registers handled on
    // success and -1 on failure.
    int distanceRead = -1;
    quint16 distance = 0;
    int addressRead = -1;
    quint16 address = 0;
    int calibrationWritten = -1;
    int farRead = -1;
    // errno is captured right after the read that must fail, before close and free can overwrite
    // it.
    int farReadError = 0;
};

// Blocking from start to end, so it runs beside the event loop that serves the bus.
LibmodbusSession talkLibmodbus(const QByteArray &port)
{
    LibmodbusSession session;
    modbus_t *context = modbus_new_rtu(port.constData(), 115200, 'N', 8, 1);
    if (!context)
        return session;
    modbus_set_slave(context, 1);
    // A 2 second response timeout.
    modbus_set_response_timeout(context, 2, 0);
    session.connected = modbus_connect(context) == 0;
    if (session.connected) {
        session.distanceRead = modbus_read_registers(context, 0x0034, 1, &session.distance);
        session.addressRead = modbus_read_registers(context, 0x001A, 1, &session.address);
        session.calibrationWritten = modbus_write_register(context, 0x0038, 2);
        quint16 far = 0;
        // Register 0x0100 lies outside the module's registers, so this read has to fail with an
        // exception.
        session.farRead = modbus_read_registers(context, 0x0100, 1, &far);
        session.farReadError = errno;
        modbus_close(context);
    }
    modbus_free(context);
    return session;
}

QList<quint16> servedValues(const QSignalSpy &served)
{
    QList<quint16> values;
    for (const QList<QVariant> &arguments : served)
        values.append(arguments.at(1).value<quint16>());
    return values;
}

} // namespace

class tst_SimMasters : public QObject
{
    Q_OBJECT

private slots:
    void libmodbusReadsAndWrites();
    void mbpollReadsDistance();
    void mbpollCalibrates();
};

void tst_SimMasters::libmodbusReadsAndWrites()
{
    BusOptions options;
    options.paced = true;
    ModuleBus bus(options);
    QVERIFY(bus.openPseudoTerminal());
    QSignalSpy served(&bus, &ModuleBus::distanceServed);

    std::future<LibmodbusSession> talk =
        std::async(std::launch::async, talkLibmodbus, bus.portPath().toLocal8Bit());
    // A zero wait_for polls the future without blocking, with a 30 second ceiling.
    QTRY_VERIFY_WITH_TIMEOUT(talk.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
    const LibmodbusSession session = talk.get();

    QVERIFY(session.connected);
    QCOMPARE(session.distanceRead, 1);
    // Exactly one distance was served, and it matches what libmodbus read.
    QCOMPARE(servedValues(served), QList<quint16>{session.distance});
    QCOMPARE(session.addressRead, 1);
    // The address register reads back the module's own address, 1.
    QCOMPARE(session.address, quint16(1));
    QCOMPARE(session.calibrationWritten, 1);
    QVERIFY(bus.module(1)->isCalibrated());
    QCOMPARE(session.farRead, -1);
    // The out-of-range read fails with libmodbus's illegal-data-address error.
    QCOMPARE(session.farReadError, int(EMBXILADD));
}

void tst_SimMasters::mbpollReadsDistance()
{
    // With default options a module answers at address 1, which is the slave mbpollArguments
    // targets.
    ModuleBus bus(BusOptions{});
    QVERIFY(bus.openPseudoTerminal());
    QSignalSpy served(&bus, &ModuleBus::distanceServed);

    MbpollRun mbpoll(bus.portPath(), {QStringLiteral("-r"), QStringLiteral("52"), QStringLiteral("-c"),
                                      QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(mbpoll.finished(), 30000);
    const QString output = mbpoll.output();
    QVERIFY2(mbpoll.succeeded(), qPrintable(output));

    // Pulls the value mbpoll printed for reference 52.
    const QRegularExpressionMatch value = QRegularExpression(QStringLiteral("\\[52\\]:\\s+(\\d+)")).match(output);
    QVERIFY2(value.hasMatch(), qPrintable(output));
    QCOMPARE(servedValues(served), QList<quint16>{quint16(value.captured(1).toUInt())});
}

void tst_SimMasters::mbpollCalibrates()
{
    ModuleBus bus(BusOptions{});
    QVERIFY(bus.openPseudoTerminal());
    QSignalSpy sent(&bus, &ModuleBus::replySent);

    // Writes 2 to reference 56 (0x0038), the calibrate request.
    MbpollRun mbpoll(bus.portPath(), {QStringLiteral("-r"), QStringLiteral("56"), QStringLiteral("2")});
    QTRY_VERIFY_WITH_TIMEOUT(mbpoll.finished(), 30000);
    const QString output = mbpoll.output();
    QVERIFY2(mbpoll.succeeded(), qPrintable(output));

    QVERIFY2(output.contains(QLatin1String("Written 1 references")), qPrintable(output));
    QCOMPARE(sent.count(), 1);
    // The reply must be the exact 8-byte echo of the request.
    QCOMPARE(sent.at(0).at(1).toByteArray(), QByteArray::fromHex("01 06 00 38 00 02 89 C6"));
    QVERIFY(bus.module(1)->isCalibrated());
}

QTEST_GUILESS_MAIN(tst_SimMasters)
#include "tst_sim_masters.moc"
