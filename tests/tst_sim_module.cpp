/*
 * Unit tests of SimulatedModule with no serial line. handle takes a request frame and a time in
 * milliseconds and returns a ModuleReply. Its frame holds the bytes to send and is empty when the
 * module stays silent; its distance is set when the reply carries the distance register.
 * distanceAt gives the reading at any moment from the module alone, so tests can predict reply
 * contents exactly. Further tests cover the register map, Modbus exception codes, calibration,
 * address changes, factory reset and the silent window after a restart.
 */
#include "sim/rtu_frame.h"
#include "sim/simulated_module.h"

#include <QTest>

namespace {

// A fixed seed makes readings reproducible from run to run.
constexpr quint32 Seed = 7;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray sealed(const char *body)
{
    return RtuFrame::withCrc(hex(body));
}

QByteArray sealedFrom(quint8 address, const QByteArray &rest)
{
    // Seals a frame from an address chosen at run time and the rest of the request.
    return RtuFrame::withCrc(char(address) + rest);
}

const QByteArray ReadDistance = hex("01 03 00 34 00 01 C5 C4");
const QByteArray Calibrate = hex("01 06 00 38 00 02 89 C6");

} // namespace

class tst_SimModule : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void readsDistance();
    void distanceMovesPlausibly();
    void sameSeedSameReadings();
    void calibrationRemovesOffset();
    void commandTakesEffect_data();
    void commandTakesEffect();
    void restartKeepsSilent();
};

void tst_SimModule::replies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // A write to a single register is answered by echoing the request.
    QTest::newRow("calibrate: echo") << Calibrate << Calibrate;
    QTest::newRow("read address register") << sealed("01 03 00 1A 00 01") << sealed("01 03 02 00 01");
    QTest::newRow("read unused register") << sealed("01 03 00 10 00 01") << sealed("01 03 02 00 00");
    // Exceptions set 0x80 in the function code and follow it with a code: 01 illegal function, 02
    // illegal data address, 03 illegal data value.
    QTest::newRow("function 04") << sealed("01 04 00 34 00 01") << sealed("01 84 01");
    QTest::newRow("function 10") << sealed("01 10 00 38 00 01 02 00 02") << sealed("01 90 01");
    // A count of 0 and a count of 126 are both refused with 03.
    QTest::newRow("read count 0") << sealed("01 03 00 34 00 00") << sealed("01 83 03");
    QTest::newRow("read count 126") << sealed("01 03 00 00 00 7E") << sealed("01 83 03");
    // Reading two registers from 0x3F is refused with 02, while nine from 0x30 (through 0x38)
    // pass, so the map ends before 0x40.
    QTest::newRow("read past the registers") << sealed("01 03 00 3F 00 02") << sealed("01 83 02");
    QTest::newRow("read far register") << sealed("01 03 01 00 00 01") << sealed("01 83 02");
    // A truncated read body with a valid CRC gets exception 03 rather than silence.
    QTest::newRow("read one byte short") << sealed("01 03 00 34 00") << sealed("01 83 03");
    QTest::newRow("write distance") << sealed("01 06 00 34 00 05") << sealed("01 86 02");
    QTest::newRow("write unknown register") << sealed("01 06 01 00 00 01") << sealed("01 86 02");
    QTest::newRow("calibrate with 1") << sealed("01 06 00 38 00 01") << sealed("01 86 03");
    QTest::newRow("control 3") << sealed("01 06 00 00 00 03") << sealed("01 86 03");
    QTest::newRow("address 0") << sealed("01 06 00 1A 00 00") << sealed("01 86 03");
    QTest::newRow("address 0x100") << sealed("01 06 00 1A 01 00") << sealed("01 86 03");
    // A changed CRC byte means silence.
    QTest::newRow("bad CRC") << hex("01 03 00 34 00 01 C5 C5") << QByteArray();
    QTest::newRow("other address") << sealed("02 03 00 34 00 01") << QByteArray();
    // Broadcasts to address 0 never get a reply, not even an exception.
    QTest::newRow("broadcast read") << sealed("00 03 00 34 00 01") << QByteArray();
    QTest::newRow("broadcast function 04") << sealed("00 04 00 34 00 01") << QByteArray();
    QTest::newRow("broadcast calibrate") << sealed("00 06 00 38 00 02") << QByteArray();
    QTest::newRow("broadcast bad value") << sealed("00 06 00 38 00 01") << QByteArray();
    QTest::newRow("too short") << hex("01 03") << QByteArray();
    QTest::newRow("nothing") << QByteArray() << QByteArray();
}

void tst_SimModule::replies()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    SimulatedModule module(0x01, Seed);
    // Compared as spaced hex so a failure shows readable bytes.
    QCOMPARE(module.handle(request, 1000).frame.toHex(' '), reply.toHex(' '));
}

void tst_SimModule::readsDistance()
{
    SimulatedModule module(0x01, Seed);
    for (const qint64 nowMs : {0, 1234, 8000, 99999}) {
        const ModuleReply reply = module.handle(ReadDistance, nowMs);
        QCOMPARE(reply.frame.size(), 7);
        QCOMPARE(reply.frame.left(3), hex("01 03 02"));
        QVERIFY(RtuFrame::crcMatches(reply.frame));
        QCOMPARE(RtuFrame::wordAt(reply.frame, 3), module.distanceAt(nowMs));
        // The reply's distance holds the same reading that the frame carries.
        QCOMPARE(reply.distance, std::optional<quint16>(module.distanceAt(nowMs)));
    }

    // A read over several registers carries the distance at its place.
    const ModuleReply range = module.handle(sealed("01 03 00 30 00 09"), 500);
    QCOMPARE(range.frame.size(), 5 + 2 * 9);
    QCOMPARE(RtuFrame::wordAt(range.frame, 3 + 2 * 4), module.distanceAt(500));
    QCOMPARE(range.distance, std::optional<quint16>(module.distanceAt(500)));
    // Register 0x38 reads 0 before calibration and 2 afterwards, as calibrationRemovesOffset
    // shows.
    QCOMPARE(RtuFrame::wordAt(range.frame, 3 + 2 * 8), quint16(0)); // not calibrated yet
}

void tst_SimModule::distanceMovesPlausibly()
{
    // Two whole sweeps, read as the console polls.
    const SimulatedModule module(0x01, Seed);
    int nearest = INT_MAX;
    int farthest = 0;
    int previous = module.distanceAt(0);
    // Samples every 100 ms up to 32 s.
    for (qint64 nowMs = 100; nowMs <= 32000; nowMs += 100) {
        const int distance = module.distanceAt(nowMs);
        nearest = qMin(nearest, distance);
        farthest = qMax(farthest, distance);
        // A target walking, not jumping: well under 0.5 m/s.
        QVERIFY2(qAbs(distance - previous) <= 40, qPrintable(QString::number(nowMs)));
        previous = distance;
    }
    QVERIFY(nearest >= 140 && nearest <= 250);
    QVERIFY(farthest >= 1750 && farthest <= 1860);
}

void tst_SimModule::sameSeedSameReadings()
{
    const SimulatedModule module(0x01, Seed);
    const SimulatedModule twin(0x01, Seed);
    const SimulatedModule otherSeed(0x01, Seed + 1);
    const SimulatedModule neighbour(0x02, Seed);
    int differentSeed = 0;
    int differentAddress = 0;
    for (qint64 nowMs = 0; nowMs < 2000; nowMs += 20) {
        QCOMPARE(twin.distanceAt(nowMs), module.distanceAt(nowMs));
        // Differences are counted, so matching values at a few instants do not fail the test. Of
        // the 100 samples, more than half must differ.
        differentSeed += otherSeed.distanceAt(nowMs) != module.distanceAt(nowMs);
        differentAddress += neighbour.distanceAt(nowMs) != module.distanceAt(nowMs);
    }
    QVERIFY(differentSeed > 50);
    QVERIFY(differentAddress > 50);
}

void tst_SimModule::calibrationRemovesOffset()
{
    SimulatedModule module(0x01, Seed);
    const quint16 offset = module.offsetMm();
    // The uncalibrated offset lies between 20 and 50 mm.
    QVERIFY(offset >= 20 && offset <= 50);
    const quint16 before = module.distanceAt(4000);

    QCOMPARE(module.handle(Calibrate, 4000).frame, Calibrate);
    QVERIFY(module.isCalibrated());
    QCOMPARE(module.offsetMm(), quint16(0));
    // Calibration lowers the reading by exactly the old offset and leaves the offset at 0.
    QCOMPARE(module.distanceAt(4000), quint16(before - offset));
    QCOMPARE(module.handle(sealed("01 03 00 38 00 01"), 4000).frame, sealed("01 03 02 00 02"));
}

void tst_SimModule::commandTakesEffect_data()
{
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("echoed");
    QTest::addColumn<quint8>("address");
    QTest::addColumn<bool>("calibrated");

    // Moves the module to address 5, which the reset and restart rows then address.
    const QByteArray moveTo5 = sealed("01 06 00 1A 00 05");
    QTest::newRow("calibrate") << QByteArrayList() << Calibrate << true << quint8(1) << true;
    QTest::newRow("set address 0x1A") << QByteArrayList() << sealed("01 06 00 1A 00 1A") << true << quint8(0x1A)
                                      << false;
    QTest::newRow("set address 0xFF") << QByteArrayList() << sealed("01 06 00 1A 00 FF") << true << quint8(0xFF)
                                      << false;
    // A value of 1 at register 0x0000 restores address 1 and clears calibration, while the restart
    // row's value of 2 keeps both.
    QTest::newRow("factory reset") << QByteArrayList{Calibrate, moveTo5} << sealed("05 06 00 00 00 01") << true
                                   << quint8(1) << false;
    QTest::newRow("restart keeps settings") << QByteArrayList{Calibrate, moveTo5} << sealed("05 06 00 00 00 02")
                                            << true << quint8(5) << true;
    // Broadcast writes take effect without any echo.
    QTest::newRow("broadcast calibrate") << QByteArrayList() << sealed("00 06 00 38 00 02") << false << quint8(1)
                                         << true;
    QTest::newRow("broadcast set address") << QByteArrayList() << sealed("00 06 00 1A 00 09") << false << quint8(9)
                                           << false;
    QTest::newRow("broadcast factory reset") << QByteArrayList{Calibrate, moveTo5} << sealed("00 06 00 00 00 01")
                                             << false << quint8(1) << false;
    // Value 3 at 0x38 draws an exception, so the frame differs from the command and nothing
    // changes.
    QTest::newRow("rejected write changes nothing") << QByteArrayList() << sealed("01 06 00 38 00 03") << false
                                                    << quint8(1) << false;
}

void tst_SimModule::commandTakesEffect()
{
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, command);
    QFETCH(bool, echoed);
    QFETCH(quint8, address);
    QFETCH(bool, calibrated);

    SimulatedModule module(0x01, Seed);
    for (const QByteArray &request : before)
        QCOMPARE(module.handle(request, 0).frame, request);
    const quint8 addressBefore = module.address();

    // The echo leaves from the address the command reached, before any move.
    QCOMPARE(module.handle(command, 0).frame == command, echoed);
    QCOMPARE(module.address(), address);
    QCOMPARE(module.isCalibrated(), calibrated);
    // factoryAddress stays 1 whatever the command did.
    QCOMPARE(module.factoryAddress(), quint8(1));

    // Only the new address answers now, from there.
    const qint64 afterRestartMs = SimulatedModule::RestartSilenceMs;
    const QByteArray readAddress = hex("03 00 1A 00 01");
    QCOMPARE(module.handle(sealedFrom(address, readAddress), afterRestartMs).frame,
             sealedFrom(address, hex("03 02 00") + char(address)));
    if (addressBefore != address)
        QVERIFY(module.handle(sealedFrom(addressBefore, readAddress), afterRestartMs).frame.isEmpty());
}

void tst_SimModule::restartKeepsSilent()
{
    SimulatedModule module(0x01, Seed);
    const QByteArray restart = sealed("01 06 00 00 00 02");
    QCOMPARE(module.handle(restart, 1000).frame, restart);

    const qint64 backMs = 1000 + SimulatedModule::RestartSilenceMs;
    // All three times lie inside the window; backMs is the first millisecond outside it.
    for (const qint64 nowMs : {qint64(1000), qint64(1250), backMs - 1}) {
        QVERIFY(module.isRestartingAt(nowMs));
        QVERIFY(module.handle(ReadDistance, nowMs).frame.isEmpty());
        // Not even a write lands while it restarts.
        QVERIFY(module.handle(Calibrate, nowMs).frame.isEmpty());
    }
    // The calibrate sent during the restart did not take effect.
    QVERIFY(!module.isCalibrated());
    QVERIFY(!module.isRestartingAt(backMs));
    QCOMPARE(module.handle(ReadDistance, backMs).frame.size(), 7);
}

QTEST_GUILESS_MAIN(tst_SimModule)
#include "tst_sim_module.moc"
