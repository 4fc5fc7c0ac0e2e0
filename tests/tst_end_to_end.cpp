/*
 * End-to-end tests that run the real main window and module windows against a simulated bus on a
 * pseudo-terminal. SimulatedBench opens that line and connects the console to it. Each test adds
 * modules through the address dialog and watches their displays, checking movement, calibration
 * and restart, an address change with a factory reset, and that faulty lines never show a value
 * the bus did not serve. The last test checks the demo session's assembled scene.
 */
#include "console.h"
#include "message_log.h"

#include "sim/demo_session.h"
#include "sim/input_dialog_answerer.h"
#include "sim/module_bus.h"
#include "sim/window_snapshot.h"

#include <QLCDNumber>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Every value a display shows, sampled far faster than the module is polled.
class DisplayWatch : public QObject
{
public:
    explicit DisplayWatch(QLCDNumber *display)
        : m_display(display)
    {
        m_sample.callOnTimeout(this, [this] {
            // Records a value only when it differs from the last one: readings 0, 0, 512, 530 are
            // kept as 0, 512, 530. The QPointer turns sampling into a no-op once the display is
            // destroyed.
            if (m_display && (m_seen.isEmpty() || m_seen.last() != m_display->intValue()))
                m_seen.append(m_display->intValue());
        });
        m_sample.start(1);
    }
    QVector<int> seen() const { return m_seen; }

private:
    QPointer<QLCDNumber> m_display;
    QTimer m_sample;
    QVector<int> m_seen;
};

struct SimulatedBench
{
    explicit SimulatedBench(const BusOptions &options)
        : bus(options)
    {
        // When the pseudo-terminal fails to open, the console stays closed, which an isOpen check
        // or a wait for a reading then exposes.
        if (bus.openPseudoTerminal())
            console.connectTo(bus.portPath());
    }
    // Declared before console, so the console and its module windows are destroyed first and the
    // bus outlives every poll.
    ModuleBus bus;
    Console console;
};

// Every option but the address list keeps its default.
BusOptions modules(std::initializer_list<quint8> addresses)
{
    BusOptions options;
    options.addresses = addresses;
    return options;
}

} // namespace

// Needed so BusOptions can be a test data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(BusOptions)

class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void valuesShowAndMove();
    void calibrateAndRestart();
    void newAddressAndFactoryReset();
    void faultsNeverShowWrongValues_data();
    void faultsNeverShowWrongValues();
    void demoSessionShowsLiveValues();
};

void tst_EndToEnd::valuesShowAndMove()
{
    SimulatedBench bench(modules({0x01, 0x1A}));
    QVERIFY(bench.console.isOpen());
    Window_Sensor_Tof *first = bench.console.addModule(QStringLiteral("1"));
    Window_Sensor_Tof *second = bench.console.addModule(QStringLiteral("1a"));

    for (Window_Sensor_Tof *module : {first, second}) {
        QTRY_VERIFY(displayOf(module)->intValue() > 0);
        const int shown = displayOf(module)->intValue();
        // A second, different value shows the target moving, not only that a first reading
        // arrived.
        QTRY_VERIFY(displayOf(module)->intValue() != shown);
    }
}

void tst_EndToEnd::calibrateAndRestart()
{
    SimulatedBench bench(modules({0x01}));
    Window_Sensor_Tof *module = bench.console.addModule(QStringLiteral("1"));
    QTRY_VERIFY(displayOf(module)->intValue() > 0);
    const SimulatedModule *simulated = bench.bus.module(0x01);
    QVERIFY(simulated->offsetMm() > 0);

    button(module, "pushButton_adjust")->click();
    // The calibration write travels over the line, so the model may lag behind the click; hence
    // the retrying check.
    QTRY_VERIFY(simulated->isCalibrated());
    QCOMPARE(simulated->offsetMm(), quint16(0));

    // A restarting module lets several polls go unanswered, then answers again.
    const QByteArray restart = QByteArray::fromHex("010600000002080B");
    bool restartSeen = false;
    bool answeredAgain = false;
    int unanswered = 0;
    // Counts every request after the restart frame until the next served distance. answeredAgain
    // becomes true only for a distance served after the restart frame was seen.
    connect(&bench.bus, &ModuleBus::requestReceived, &bench.bus, [&](const QByteArray &frame) {
        if (frame == restart)
            restartSeen = true;
        else if (restartSeen && !answeredAgain)
            ++unanswered;
    });
    connect(&bench.bus, &ModuleBus::distanceServed, &bench.bus, [&] { answeredAgain = restartSeen; });
    button(module, "pushButton_reboot")->click();
    QTRY_VERIFY(answeredAgain);
    QVERIFY2(unanswered >= 3, qPrintable(QString::number(unanswered)));
    const int shown = displayOf(module)->intValue();
    QTRY_VERIFY(displayOf(module)->intValue() != shown);
}

void tst_EndToEnd::newAddressAndFactoryReset()
{
    SimulatedBench bench(modules({0x01}));
    Window_Sensor_Tof *old = bench.console.addModule(QStringLiteral("1"));
    QTRY_VERIFY(displayOf(old)->intValue() > 0);

    InputDialogAnswerer answerer(QStringLiteral("12"));
    button(old, "pushButton_setid")->click();
    // The module takes 0x12 from the typed "12", and the bus then lists only that address.
    QTRY_COMPARE(bench.bus.addresses(), QVector<quint8>{0x12});

    // The old window's polls go unanswered: its display stays.
    QSignalSpy served(&bench.bus, &ModuleBus::distanceServed);
    Window_Sensor_Tof *moved = bench.console.addModule(QStringLiteral("12"));
    QTRY_VERIFY(displayOf(moved)->intValue() > 0);
    const int frozen = displayOf(old)->intValue();
    // Five served replies give the old window time to poll as well; every one of them must come
    // from 0x12.
    QTRY_VERIFY(served.count() >= 5);
    QCOMPARE(displayOf(old)->intValue(), frozen);
    for (const QList<QVariant> &reply : std::as_const(served))
        QCOMPARE(reply.at(0).value<quint8>(), quint8(0x12));

    // A factory reset sends the module home, where the old window finds it.
    button(moved, "pushButton_reset")->click();
    QTRY_COMPARE(bench.bus.addresses(), QVector<quint8>{0x01});
    // A changing old display proves that its polls to 0x01 are answered again.
    QTRY_VERIFY(displayOf(old)->intValue() != frozen);
}

void tst_EndToEnd::faultsNeverShowWrongValues_data()
{
    QTest::addColumn<BusOptions>("options");

    // Each row turns on different faults for two modules; the last row uses its own seed, all five
    // fault kinds and a paced line.
    BusOptions corrupt = modules({0x01, 0x02});
    corrupt.corruptProbability = 0.4;
    QTest::newRow("corrupted CRC") << corrupt;
    BusOptions split = modules({0x01, 0x02});
    split.splitProbability = 0.4;
    split.splitGapMs = 30;
    QTest::newRow("split replies") << split;
    BusOptions everything = modules({0x01, 0x02});
    everything.seed = 99;
    everything.corruptProbability = 0.2;
    everything.splitProbability = 0.2;
    everything.dropProbability = 0.1;
    everything.duplicateProbability = 0.1;
    everything.delayProbability = 0.1;
    everything.paced = true;
    QTest::newRow("all faults on a paced line") << everything;
}

void tst_EndToEnd::faultsNeverShowWrongValues()
{
    QFETCH(BusOptions, options);

    MessageLog checkFailures;  // the rejected replies' lines, kept off the report
    SimulatedBench bench(options);
    // Every distinct value the bus served, per address; a display may show only these, or 0.
    QHash<quint8, QSet<int>> held;
    connect(&bench.bus, &ModuleBus::distanceServed, &bench.bus,
            [&held](quint8 address, quint16 value) { held[address].insert(value); });
    const QVector<quint8> addresses = bench.bus.addresses();
    QVector<Window_Sensor_Tof *> windows;
    std::vector<std::unique_ptr<DisplayWatch>> watches;
    for (const quint8 address : addresses) {
        // Windows are added in the order of addresses, so windows[i] belongs to addresses[i],
        // which the check below relies on.
        windows.append(bench.console.addModule(QString::number(address, 16)));
        watches.push_back(std::make_unique<DisplayWatch>(displayOf(windows.last())));
        // Half a poll apart, as an operator adds them: replies held back by
        // a fault then rarely run into the other module's.
        QTest::qWait(50);
    }

    // Enough polls for every fault to have struck many times.
    QTRY_VERIFY_WITH_TIMEOUT(held.value(0x01).size() >= 30 && held.value(0x02).size() >= 30, 20000);
    for (int i = 0; i < windows.size(); ++i) {
        const QVector<int> seen = watches.at(size_t(i))->seen();
        // More than ten distinct values show that the display kept moving through the faults.
        QVERIFY2(seen.size() > 10, qPrintable(QString::number(seen.size())));
        // 0 is let through, as the value a display shows before any reading lands.
        for (const int value : seen)
            QVERIFY2(value == 0 || held.value(addresses.at(i)).contains(value),
                     qPrintable(QStringLiteral("shown %1, never held").arg(value)));
    }
}

void tst_EndToEnd::demoSessionShowsLiveValues()
{
    ModuleBus bus(modules({0x01, 0x02, 0x03}));
    QVERIFY(bus.openPseudoTerminal());
    MainWindow window;
    window.show();
    DemoSession session(window, bus);
    QSignalSpy shown(&session, &DemoSession::valuesShown);
    session.start();
    QVERIFY(shown.wait(20000));

    const QList<QWidget *> windows = session.windows();
    // The main window comes first, then one window per module; mid(1) skips to the module windows.
    QCOMPARE(windows.size(), 4);
    QStringList titles;
    for (QWidget *module : windows.mid(1)) {
        titles.append(module->windowTitle());
        QVERIFY(displayOf(module)->intValue() > 0);
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("Tof Module ID:0x1"), QStringLiteral("Tof Module ID:0x2"),
                                  QStringLiteral("Tof Module ID:0x3")}));
    // The log must hold exactly the port-open line and one add line per module, in order.
    QCOMPARE(window.findChild<QTextEdit *>()->toPlainText(),
             QStringLiteral("串口打开成功!\n添加设备成功 ID:0x1\n添加设备成功 ID:0x2\n添加设备成功 ID:0x3\n"));
    const QImage picture = snapshotOfWindows(windows);
    QVERIFY(picture.width() > window.width() + 374);

    // Closed and refreshed, the simulated port is still there to reopen.
    window.findChild<QPushButton *>(QStringLiteral("pushButton_com_connect"))->click();
    // With the port just closed, refresh relists the ports; the simulated path must come back and
    // stay selected.
    window.findChild<QPushButton *>(QStringLiteral("pushButton_com_flash"))->click();
    auto *ports = window.findChild<QComboBox *>(QStringLiteral("comboBox_com"));
    QVERIFY(ports->isEnabled());
    QCOMPARE(ports->currentText(), bus.portPath());

    // No Console owns these windows here, so the test deletes them itself.
    for (QWidget *module : windows.mid(1))
        delete module;
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_end_to_end.moc"
