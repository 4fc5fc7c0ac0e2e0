/*
 * Data-driven tests of SimArguments::parse. Each accepted row builds the expected BusOptions,
 * device path and verbose flag by hand, and the test compares every field of the result against
 * them. Each rejected row checks only that the action is Reject and that the message contains the
 * blamed option or argument. A last test checks that the help text mentions each option.
 */
#include "sim/sim_arguments.h"

#include <QTest>

Q_DECLARE_METATYPE(BusOptions)

namespace {

SimArguments parse(const QStringList &arguments)
{
    // The first element stands in the argv slot for the program name, so the rows list only the
    // options themselves.
    return SimArguments::parse(QStringList{QStringLiteral("meridan-sim")} + arguments);
}

QStringList words(const char *line)
{
    // Splitting on single spaces and dropping empty pieces lets a row read like a shell command
    // line. It cannot express an argument that contains a space, so the "edges" row builds its
    // list by hand.
    return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class tst_SimArguments : public QObject
{
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void rejects_data();
    void rejects();
    void helpListsEveryOption();
};

void tst_SimArguments::accepts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<BusOptions>("options");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("verbose");

    // No arguments must give Serve with a default-constructed BusOptions, so the defaults
    // themselves are the expectation.
    QTest::newRow("nothing") << QStringList() << BusOptions() << QString() << false;

    BusOptions three;
    three.addresses = {1, 2, 0x1A};
    QTest::newRow("decimal and hex addresses") << words("--modules 1,2,0x1A") << three << QString() << false;

    BusOptions edges;
    edges.addresses = {247, 1, 10};
    // A single "=value" element with spaces around the items. " 0X01 " with an upper-case prefix
    // parses as 1, and "010" parses as 10, so a leading zero is read as decimal, not octal.
    QTest::newRow("edges, spaces, leading zero") << QStringList{QStringLiteral("--modules=247, 0X01 ,010")} << edges
                                                 << QString() << false;

    BusOptions faults;
    // These are the largest values accepted: seed 0xFFFFFFFF, probability 1 and 60000 ms. The
    // reject rows for 4294967296 and 60001 sit one step past the seed and pause limits.
    faults.seed = 0xFFFFFFFF;
    faults.dropProbability = 0.1;
    faults.corruptProbability = 0.2;
    faults.splitProbability = 0.3;
    faults.delayProbability = 0.4;
    faults.duplicateProbability = 1;
    faults.splitGapMs = 0;
    faults.delayMs = 60000;
    QTest::newRow("faults")
        << words("--seed 0xffffffff --drop 0.1 --corrupt 0.2 --split 0.3 --delay 0.4 --duplicate 1 "
                 "--split-gap-ms 0 --delay-ms 60000")
        << faults << QString() << false;

    BusOptions line;
    line.paced = true;
    line.halfDuplex = true;
    // --half-duplex is accepted here only because --paced comes with it; the "half duplex alone"
    // reject row blames --paced.
    QTest::newRow("line") << words("--paced --half-duplex --device /dev/ttyUSB0 --verbose") << line
                          << QStringLiteral("/dev/ttyUSB0") << true;
}

void tst_SimArguments::accepts()
{
    QFETCH(QStringList, arguments);
    QFETCH(BusOptions, options);
    QFETCH(QString, device);
    QFETCH(bool, verbose);

    const SimArguments parsed = parse(arguments);
    // On failure the parser's message is printed, showing why it chose something other than Serve.
    QVERIFY2(parsed.action == SimArguments::Action::Serve, qPrintable(parsed.message));
    QCOMPARE(parsed.bus.addresses, options.addresses);
    QCOMPARE(parsed.bus.seed, options.seed);
    QCOMPARE(parsed.bus.dropProbability, options.dropProbability);
    QCOMPARE(parsed.bus.corruptProbability, options.corruptProbability);
    QCOMPARE(parsed.bus.splitProbability, options.splitProbability);
    QCOMPARE(parsed.bus.delayProbability, options.delayProbability);
    QCOMPARE(parsed.bus.duplicateProbability, options.duplicateProbability);
    QCOMPARE(parsed.bus.splitGapMs, options.splitGapMs);
    QCOMPARE(parsed.bus.delayMs, options.delayMs);
    QCOMPARE(parsed.bus.paced, options.paced);
    QCOMPARE(parsed.bus.halfDuplex, options.halfDuplex);
    QCOMPARE(parsed.device, device);
    QCOMPARE(parsed.verbose, verbose);
}

void tst_SimArguments::rejects_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("blamed");

    // Addresses 0 and 248 are both rejected, while 1 and 247 pass in accepts_data, so the accepted
    // range is 1 to 247.
    QTest::newRow("address 0") << words("--modules 0") << QStringLiteral("--modules");
    QTest::newRow("address 248") << words("--modules 248") << QStringLiteral("--modules");
    // 1 and 0x01 differ only in spelling, so duplicates are caught after the numbers are parsed,
    // not by comparing text.
    QTest::newRow("address twice") << words("--modules 1,0x01") << QStringLiteral("--modules");
    QTest::newRow("empty item") << words("--modules 1,,2") << QStringLiteral("--modules");
    QTest::newRow("not a number") << words("--modules one") << QStringLiteral("--modules");
    QTest::newRow("negative seed") << words("--seed -1") << QStringLiteral("--seed");
    QTest::newRow("seed too big") << words("--seed 4294967296") << QStringLiteral("--seed");
    QTest::newRow("probability above 1") << words("--drop 1.5") << QStringLiteral("--drop");
    QTest::newRow("probability NaN") << words("--corrupt nan") << QStringLiteral("--corrupt");
    QTest::newRow("pause too long") << words("--delay-ms 60001") << QStringLiteral("--delay-ms");
    QTest::newRow("half duplex alone") << words("--half-duplex") << QStringLiteral("--paced");
    // These rows blame the bare name without dashes, so the message only has to contain the name
    // in some form.
    QTest::newRow("missing value") << words("--modules") << QStringLiteral("modules");
    QTest::newRow("unknown option") << words("--baud 9600") << QStringLiteral("baud");
    QTest::newRow("stray argument") << words("/dev/ttyUSB0") << QStringLiteral("/dev/ttyUSB0");
}

void tst_SimArguments::rejects()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, blamed);

    const SimArguments parsed = parse(arguments);
    QVERIFY(parsed.action == SimArguments::Action::Reject);
    // A containment check, not equality, so the wording can change as long as the message still
    // names the culprit.
    QVERIFY2(parsed.message.contains(blamed), qPrintable(parsed.message));
}

void tst_SimArguments::helpListsEveryOption()
{
    const SimArguments parsed = parse({QStringLiteral("--help")});
    QVERIFY(parsed.action == SimArguments::Action::ShowHelp);
    // "--split " and "--delay " end with a space, so they match only the bare options and not the
    // prefixes of "--split-gap-ms" and "--delay-ms".
    for (const char *option : {"--modules", "--device", "--seed", "--drop", "--corrupt", "--split ", "--delay ",
                               "--duplicate", "--split-gap-ms", "--delay-ms", "--paced", "--half-duplex",
                               "--verbose", "--help"}) {
        QVERIFY2(parsed.message.contains(QLatin1String(option)), option);
    }
}

QTEST_GUILESS_MAIN(tst_SimArguments)
#include "tst_sim_arguments.moc"
