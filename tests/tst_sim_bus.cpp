/*
 * Exercises ModuleBus end to end over a pseudo-terminal. Each test opens the bus, attaches a
 * LineMaster serial port to its path, writes RTU requests, and checks both the bytes that come
 * back and the bus's signals. The request helpers seal every frame with RtuFrame::withCrc, so each
 * request carries a valid CRC unless a test garbles it on purpose. Fault options are checked
 * against the replySent log, which the tests compare byte for byte with what the master received.
 * A separate PseudoTerminal fixture drives openDevice, both for serving until hang-up and for
 * refused opens.
 */
#include "sim/module_bus.h"
#include "sim/rtu_frame.h"

#include "pseudo_terminal.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(BusOptions)

namespace {

QByteArray request(quint8 address, const char *rest)
{
    // Puts the address byte in front and the CRC behind; rest is the function code and body in
    // hex.
    return RtuFrame::withCrc(char(address) + QByteArray::fromHex(rest));
}

QByteArray readDistance(quint8 address)
{
    // Function 03 reading one register at 0x0034. A reply to it is 7 bytes: address, function,
    // byte count 2, two data bytes and two CRC bytes.
    return request(address, "03 00 34 00 01");
}

QByteArray calibrate(quint8 address)
{
    // Function 06 writing 2 to register 0x0038. The bus answers with an exact 8-byte echo, which
    // answersRequestsWrittenBackToBack checks.
    return request(address, "06 00 38 00 02");
}

BusOptions withModules(QVector<quint8> addresses)
{
    BusOptions options;
    // All options stay at their defaults except which module addresses sit on the bus.
    options.addresses = std::move(addresses);
    return options;
}

// The console's end of the line: a serial port on the bus's pseudo-terminal,
// keeping what arrives and when.
class LineMaster
{
public:
    bool open(const QString &path)
    {
        m_port.setPortName(path);
        m_port.setBaudRate(QSerialPort::Baud115200);
        // The port itself is the context object, so the connection ends with the port. Each
        // readyRead appends to received, counts a read and stamps the time of the latest chunk.
        QObject::connect(&m_port, &QSerialPort::readyRead, &m_port, [this] {
            received += m_port.readAll();
            ++reads;
            lastReadNs = m_clock.nsecsElapsed();
        });
        // The clock starts before open, so sentNs and lastReadNs share one origin.
        m_clock.start();
        return m_port.open(QIODevice::ReadWrite);
    }

    void close() { m_port.close(); }

    void send(const QByteArray &bytes)
    {
        // The timestamp is taken before writing, so latency includes the write and the flush.
        sentNs = m_clock.nsecsElapsed();
        m_port.write(bytes);
        m_port.flush();
    }

    // Time from the latest send to the latest chunk, in microseconds. After several sends it
    // measures only from the most recent request.
    qint64 latencyUs() const { return (lastReadNs - sentNs) / 1000; }

    QByteArray received;
    // Counts readyRead deliveries, so a test can see a reply arrive in more than one piece.
    int reads = 0;

private:
    QSerialPort m_port;
    QElapsedTimer m_clock;
    qint64 sentNs = 0;
    qint64 lastReadNs = 0;
};

QByteArray sentBytes(const QSignalSpy &replySent)
{
    QByteArray bytes;
    // Concatenates the frame argument of every replySent emission, in order, giving the byte
    // stream the bus reports having written.
    for (const QList<QVariant> &arguments : replySent)
        bytes += arguments.at(1).toByteArray();
    return bytes;
}

} // namespace

class tst_SimBus : public QObject
{
    Q_OBJECT

private slots:
    void answersOverPseudoTerminal();
    void answersRequestsWrittenBackToBack_data();
    void answersRequestsWrittenBackToBack();
    void waitsForSilence_data();
    void waitsForSilence();
    void servesAgainAfterReopen();
    void faultsOnTheWire_data();
    void faultsOnTheWire();
    void dropSwallowsReplies();
    void halfDuplexCollisionGarblesReply();
    void servesDeviceUntilHangUp();
    void openDeviceRefuses_data();
    void openDeviceRefuses();
};

void tst_SimBus::answersOverPseudoTerminal()
{
    ModuleBus bus(withModules({1, 2}));
    QVERIFY2(bus.openPseudoTerminal(), qPrintable(bus.errorString()));
    // openPseudoTerminal must give a Unix98 pty slave path.
    QVERIFY(bus.portPath().startsWith(QLatin1String("/dev/pts/")));
    QSignalSpy served(&bus, &ModuleBus::distanceServed);
    QSignalSpy received(&bus, &ModuleBus::requestReceived);

    LineMaster master;
    QVERIFY(master.open(bus.portPath()));
    master.send(readDistance(2));
    // QTRY_COMPARE keeps spinning the event loop until the condition holds or times out. That
    // spinning lets the bus serve and lets readyRead run, so no explicit wait is needed.
    QTRY_COMPARE(master.received.size(), 7);

    const QByteArray reply = master.received;
    QCOMPARE(reply.left(3), QByteArray::fromHex("02 03 02"));
    QVERIFY(RtuFrame::crcMatches(reply));
    QCOMPARE(received.count(), 1);
    // requestReceived carries the raw request frame as its first argument.
    QCOMPARE(received.at(0).at(0).toByteArray(), readDistance(2));
    QCOMPARE(served.count(), 1);
    QCOMPARE(served.at(0).at(0).value<quint8>(), quint8(2));
    // distanceServed carries the module address and the reading. The reading must equal the word
    // at byte 3 of the reply the master saw.
    QCOMPARE(served.at(0).at(1).value<quint16>(), RtuFrame::wordAt(reply, 3));
}

void tst_SimBus::answersRequestsWrittenBackToBack_data()
{
    QTest::addColumn<bool>("paced");
    QTest::newRow("unpaced") << false;
    QTest::newRow("paced") << true;
}

void tst_SimBus::answersRequestsWrittenBackToBack()
{
    QFETCH(bool, paced);
    BusOptions options = withModules({1, 2});
    options.paced = paced;
    ModuleBus bus(options);
    QVERIFY(bus.openPseudoTerminal());

    LineMaster master;
    QVERIFY(master.open(bus.portPath()));
    // Both requests go out in one write. The bus has to split them by length and answer in order:
    // 7 bytes for the read, then 8 for the echoed calibrate.
    master.send(readDistance(1) + calibrate(2));
    QTRY_COMPARE(master.received.size(), 7 + 8);

    const QByteArray distance = master.received.left(7);
    QCOMPARE(distance.left(3), QByteArray::fromHex("01 03 02"));
    QVERIFY(RtuFrame::crcMatches(distance));
    QCOMPARE(master.received.mid(7), calibrate(2));
    // Calibration reaches only the addressed module.
    QVERIFY(bus.module(2)->isCalibrated());
    QVERIFY(!bus.module(1)->isCalibrated());
}

void tst_SimBus::waitsForSilence_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reply");

    // FF 00 cannot be cut by length, so everything waits for silence and is handed over as one
    // frame. No reply comes back for it, hence the empty reply.
    QTest::newRow("garbage before a request") << QByteArray::fromHex("FF 00") + readDistance(1) << QByteArray();
    // Function 0x2B has no length the bus knows, so it also waits for silence. Module 1 answers
    // with 0xAB (0x2B with 0x80 set) and exception code 01, illegal function.
    QTest::newRow("unknown function") << request(1, "2B 0E 01 00") << request(1, "AB 01");
}

// Bytes the bus cannot cut by length make one frame once the line falls silent.
void tst_SimBus::waitsForSilence()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reply);

    ModuleBus bus(withModules({1}));
    QVERIFY(bus.openPseudoTerminal());
    QSignalSpy received(&bus, &ModuleBus::requestReceived);

    LineMaster master;
    QVERIFY(master.open(bus.portPath()));
    master.send(bytes);
    QTRY_COMPARE(received.count(), 1);
    // The whole write, including the valid read behind the garbage, arrives as a single
    // requestReceived.
    QCOMPARE(received.at(0).at(0).toByteArray(), bytes);

    // The line is in step again: the next request is answered, right behind any reply to the first.
    master.send(readDistance(1));
    // The master expects the reply to the first frame, if any, followed by the 7-byte distance
    // reply.
    QTRY_COMPARE(master.received.size(), reply.size() + 7);
    QCOMPARE(master.received.left(int(reply.size())), reply);
    QCOMPARE(master.received.mid(int(reply.size()), 3), QByteArray::fromHex("01 03 02"));
}

void tst_SimBus::servesAgainAfterReopen()
{
    ModuleBus bus(withModules({1}));
    QVERIFY(bus.openPseudoTerminal());
    // Three cycles of opening and closing the master: closing the console side must not stop the
    // bus from answering the next open.
    for (int round = 0; round < 3; ++round) {
        LineMaster master;
        QVERIFY(master.open(bus.portPath()));
        master.send(readDistance(1));
        QTRY_COMPARE(master.received.size(), 7);
        QVERIFY(RtuFrame::crcMatches(master.received));
        master.close();
    }
    QVERIFY(bus.isOpen());
}

void tst_SimBus::faultsOnTheWire_data()
{
    // replies is the expected replySent count, intact says whether the CRC holds, minReads is the
    // least number of readyRead deliveries, and minLatencyUs is a lower bound on send-to-last-byte
    // time.
    QTest::addColumn<BusOptions>("options");
    QTest::addColumn<int>("replies");
    QTest::addColumn<bool>("intact");
    QTest::addColumn<int>("minReads");
    QTest::addColumn<qint64>("minLatencyUs");

    const BusOptions plain;
    QTest::newRow("none") << plain << 1 << true << 1 << qint64(0);

    BusOptions corrupt;
    corrupt.corruptProbability = 1.0;
    QTest::newRow("corrupt") << corrupt << 1 << false << 1 << qint64(0);

    BusOptions split;
    split.splitProbability = 1.0;
    split.splitGapMs = 300;
    // A 300 ms gap inside the reply means it arrives in at least two reads, no sooner than 300000
    // us after the request.
    QTest::newRow("split") << split << 1 << true << 2 << qint64(300000);

    BusOptions delay;
    delay.delayProbability = 1.0;
    delay.delayMs = 200;
    QTest::newRow("delay") << delay << 1 << true << 1 << qint64(200000);

    BusOptions duplicate;
    duplicate.duplicateProbability = 1.0;
    // Duplication emits replySent twice, and the master receives both copies, 14 bytes in all.
    QTest::newRow("duplicate") << duplicate << 2 << true << 1 << qint64(0);

    // 1.75 ms of silence after the request, then 7 bytes of 86.8 us each.
    BusOptions paced;
    paced.paced = true;
    // With integer division, 7 * 868 / 10 = 607, so the bound is 1750 + 607 = 2357 us.
    QTest::newRow("paced") << paced << 1 << true << 1 << qint64(1750 + 7 * 868 / 10);

    // The second answer keeps the silence after the first one too.
    BusOptions pacedTwice = paced;
    pacedTwice.duplicateProbability = 1.0;
    // Twice one paced answer: 2 * 2357 = 4714 us.
    QTest::newRow("paced duplicate") << pacedTwice << 2 << true << 1 << qint64(2 * (1750 + 7 * 868 / 10));
}

void tst_SimBus::faultsOnTheWire()
{
    QFETCH(BusOptions, options);
    QFETCH(int, replies);
    QFETCH(bool, intact);
    QFETCH(int, minReads);
    QFETCH(qint64, minLatencyUs);

    ModuleBus bus(options);
    QVERIFY(bus.openPseudoTerminal());
    QSignalSpy sent(&bus, &ModuleBus::replySent);
    QSignalSpy served(&bus, &ModuleBus::distanceServed);

    LineMaster master;
    QVERIFY(master.open(bus.portPath()));
    master.send(readDistance(1));
    QTRY_COMPARE(sent.count(), replies);
    // Comparing against the replySent log shows that no bytes reach the line outside that signal.
    QTRY_COMPARE(master.received, sentBytes(sent));

    for (const QList<QVariant> &arguments : sent) {
        const QByteArray frame = arguments.at(1).toByteArray();
        QCOMPARE(frame.size(), 7);
        // Whatever the fault, everything up to the CRC's high byte is the module's reply.
        QCOMPARE(frame.left(6), RtuFrame::withCrc(frame.left(5)).left(6));
        QCOMPARE(frame.left(3), QByteArray::fromHex("01 03 02"));
        QCOMPARE(RtuFrame::crcMatches(frame), intact);
    }
    // Corrupted replies fire no distanceServed, so only intact replies are counted.
    QCOMPARE(served.count(), intact ? replies : 0);
    for (const QList<QVariant> &arguments : served)
        QCOMPARE(arguments.at(1).value<quint16>(), RtuFrame::wordAt(master.received, 3));
    QVERIFY2(master.reads >= minReads, qPrintable(QString::number(master.reads)));
    QVERIFY2(master.latencyUs() >= minLatencyUs, qPrintable(QString::number(master.latencyUs())));
}

void tst_SimBus::dropSwallowsReplies()
{
    BusOptions options;
    options.dropProbability = 0.5;
    // A fixed seed makes the sequence of drops repeatable. The loop below stops after 50 requests
    // at most.
    options.seed = 11;
    ModuleBus bus(options);
    QVERIFY(bus.openPseudoTerminal());
    QSignalSpy sent(&bus, &ModuleBus::replySent);
    QSignalSpy dropped(&bus, &ModuleBus::replyDropped);

    LineMaster master;
    QVERIFY(master.open(bus.portPath()));
    // Until some replies were dropped and the last one was not, which then
    // arrives behind anything a dropped reply might have left on the line.
    int requests = 0;
    bool lastAnswered = false;
    while (requests < 50 && (dropped.isEmpty() || !lastAnswered)) {
        const int decided = sent.count();
        const int swallowed = dropped.count();
        master.send(readDistance(1));
        ++requests;
        // Each request is settled as either sent or dropped, so the two counts together track the
        // number of requests.
        QTRY_COMPARE(sent.count() + dropped.count(), requests);
        lastAnswered = sent.count() > decided;
        // When no reply was sent, exactly one replyDropped must have fired for this request.
        QCOMPARE(dropped.count(), swallowed + (lastAnswered ? 0 : 1));
    }
    QVERIFY(!dropped.isEmpty());
    QVERIFY(lastAnswered);
    QTRY_COMPARE(master.received, sentBytes(sent));
    // Dropped replies leave no bytes: the master holds exactly 7 per sent reply.
    QCOMPARE(master.received.size(), 7 * sent.count());
}

void tst_SimBus::halfDuplexCollisionGarblesReply()
{
    // A long pause inside every reply leaves time to talk into it.
    BusOptions options = withModules({1, 2});
    options.paced = true;
    options.halfDuplex = true;
    options.splitProbability = 1.0;
    options.splitGapMs = 500;
    ModuleBus bus(options);
    QVERIFY(bus.openPseudoTerminal());
    QSignalSpy received(&bus, &ModuleBus::requestReceived);
    QSignalSpy collided(&bus, &ModuleBus::requestCollided);
    QSignalSpy sent(&bus, &ModuleBus::replySent);
    QSignalSpy served(&bus, &ModuleBus::distanceServed);

    LineMaster master;
    QVERIFY(master.open(bus.portPath()));
    master.send(readDistance(1));
    QTRY_VERIFY(!master.received.isEmpty());
    // The 500 ms split gap has stopped the reply partway, so only part of it has arrived.
    QVERIFY(master.received.size() < 7);

    master.send(readDistance(2));
    // Writing during that pause in half-duplex mode emits requestCollided with the new request.
    QTRY_COMPARE(collided.count(), 1);
    QCOMPARE(collided.at(0).at(0).toByteArray(), readDistance(2));
    QTRY_COMPARE(sent.count(), 1);
    QTRY_COMPARE(master.received.size(), 7);
    // The reply that was going out when the collision happened arrives garbled: its CRC fails and
    // distanceServed stays silent.
    QVERIFY(!RtuFrame::crcMatches(master.received));
    QCOMPARE(master.received, sentBytes(sent));
    QCOMPARE(served.count(), 0);
    // The colliding request never reached module 2.
    QCOMPARE(received.count(), 1);

    // Once the line is quiet, module 2 answers as ever.
    master.received.clear();
    master.send(readDistance(2));
    QTRY_COMPARE(master.received.size(), 7);
    QCOMPARE(master.received.left(3), QByteArray::fromHex("02 03 02"));
    QVERIFY(RtuFrame::crcMatches(master.received));
    QCOMPARE(served.count(), 1);
}

void tst_SimBus::servesDeviceUntilHangUp()
{
    PseudoTerminal line;
    ModuleBus bus(withModules({1}));
    // The bus opens the fixture's slave side as a device instead of creating its own
    // pseudo-terminal.
    QVERIFY2(bus.openDevice(line.slavePath()), qPrintable(bus.errorString()));
    QCOMPARE(bus.portPath(), line.slavePath());
    QSignalSpy hungUp(&bus, &ModuleBus::hungUp);

    line.write(calibrate(1));
    // The 8-byte calibrate echo comes back through the fixture's master side.
    QCOMPARE(line.readAtLeast(8), calibrate(1));
    QVERIFY(bus.module(1)->isCalibrated());

    // Closing the master side is the hang-up. The bus must emit hungUp, close itself and name the
    // path in its error.
    line.closeMaster();
    QVERIFY(hungUp.wait());
    QVERIFY(!bus.isOpen());
    QVERIFY(bus.errorString().contains(line.slavePath()));
}

void tst_SimBus::openDeviceRefuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no such file") << QStringLiteral("/nonexistent/ttyUSB0");
    // /dev/null exists but is not a terminal, so this row covers a different refusal than a
    // missing file.
    QTest::newRow("not a terminal") << QStringLiteral("/dev/null");
}

void tst_SimBus::openDeviceRefuses()
{
    QFETCH(QString, path);
    ModuleBus bus(withModules({1}));
    QVERIFY(!bus.openDevice(path));
    QVERIFY(!bus.isOpen());
    QVERIFY(bus.errorString().contains(path));
}

QTEST_GUILESS_MAIN(tst_SimBus)
#include "tst_sim_bus.moc"
