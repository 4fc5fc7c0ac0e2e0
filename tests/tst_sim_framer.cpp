/*
 * Feeds RtuRequestFramer chunks of bytes and checks which complete requests feed returns and what
 * stays pending. The framer cuts frames whose length it can tell from the function code and checks
 * their CRC. Anything it cannot cut that way stays whole in the framer for takeRest: garbage, a
 * bad CRC or an unknown function. The row names call this waiting for silence.
 */
#include "sim/rtu_frame.h"
#include "sim/rtu_request_framer.h"

#include <QTest>

namespace {

QByteArray sealed(const char *body)
{
    return RtuFrame::withCrc(QByteArray::fromHex(body));
}

const QByteArray Read = sealed("01 03 00 34 00 01");
const QByteArray Calibrate = sealed("02 06 00 38 00 02");
// A function 0x10 frame whose length depends on its byte-count field (04), so the framer must read
// into the body to size it.
const QByteArray WriteTwo = sealed("01 10 00 38 00 02 04 00 02 00 00");

} // namespace

class tst_SimFramer : public QObject
{
    Q_OBJECT

private slots:
    void cutsFrames_data();
    void cutsFrames();
};

void tst_SimFramer::cutsFrames_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<QByteArray>("rest");

    QByteArray badCrc = Read;
    // Byte 7 is the CRC's high byte; flipping its low bit breaks the CRC but keeps the length.
    badCrc[7] = char(badCrc.at(7) ^ 1);
    const QByteArray unknownFunction = sealed("01 2B 0E 01 00");

    QTest::newRow("one request") << QByteArrayList{Read} << QByteArrayList{Read} << QByteArray();
    QTest::newRow("two back to back") << QByteArrayList{Read + Calibrate} << QByteArrayList{Read, Calibrate}
                                      << QByteArray();
    QTest::newRow("in pieces") << QByteArrayList{Read.left(1), Read.mid(1, 5), Read.mid(6)} << QByteArrayList{Read}
                               << QByteArray();
    QTest::newRow("write multiple") << QByteArrayList{WriteTwo + Read} << QByteArrayList{WriteTwo, Read}
                                    << QByteArray();
    // The half-sent calibrate stays pending as the rest instead of being returned.
    QTest::newRow("request and a half") << QByteArrayList{Read + Calibrate.left(5)} << QByteArrayList{Read}
                                        << Calibrate.left(5);
    // A leading byte the framer cannot use also holds back the valid read behind it. Nothing is
    // cut, and all of it becomes the rest.
    QTest::newRow("garbage first waits for silence") << QByteArrayList{QByteArray(1, '\xFF') + Read}
                                                     << QByteArrayList() << QByteArray(1, '\xFF') + Read;
    QTest::newRow("bad CRC waits for silence") << QByteArrayList{badCrc + Read} << QByteArrayList()
                                               << badCrc + Read;
    QTest::newRow("unknown length waits for silence") << QByteArrayList{unknownFunction} << QByteArrayList()
                                                      << unknownFunction;
}

void tst_SimFramer::cutsFrames()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, frames);
    QFETCH(QByteArray, rest);

    RtuRequestFramer framer;
    QByteArrayList cut;
    // Frames from every chunk are appended in order, so cut reflects the total across calls.
    for (const QByteArray &chunk : chunks) {
        for (const QByteArray &frame : framer.feed(chunk))
            cut.append(frame);
    }
    QCOMPARE(cut, frames);
    QCOMPARE(framer.hasPending(), !rest.isEmpty());
    // takeRest hands back the pending bytes and empties the framer, as the next check requires.
    QCOMPARE(framer.takeRest(), rest);
    QVERIFY(!framer.hasPending());
}

QTEST_GUILESS_MAIN(tst_SimFramer)
#include "tst_sim_framer.moc"
