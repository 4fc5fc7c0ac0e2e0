/*
 * Turns the command line into SimArguments with QCommandLineParser. Parse errors and help return
 * before any value is checked. Each option is then validated and copied into the bus options. The
 * probability and pause options sit in tables holding a pointer to the BusOptions member each
 * fills, so one loop per kind validates and stores them. Any bad value returns a Reject whose
 * message ends with a hint to run --help.
 */
#include "sim/sim_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <climits>
#include <optional>

namespace {

// The unicast addresses Modbus leaves to slaves.
constexpr uint LowestAddress = 1;
constexpr uint HighestAddress = 247;
// This bounds --split-gap-ms and --delay-ms.
constexpr uint LongestPauseMs = 60000;

// Decimal, or hexadecimal after 0x; a leading 0 alone is no octal here.
std::optional<uint> parseNumber(const QString &text, uint highest)
{
    // Only a 0x or 0X prefix switches to base 16, so '010' reads as ten.
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    bool ok = false;
    const uint value = (hex ? text.mid(2) : text).toUInt(&ok, hex ? 16 : 10);
    // Empty text, as after a bare '0x', fails the conversion. Example: with highest 247, '0xF8' is
    // 248 and is refused, while '0xF7' passes.
    if (!ok || value > highest)
        return std::nullopt;
    return value;
}

std::optional<double> parseProbability(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The negated range test also refuses NaN, whose comparisons are all false.
    if (!ok || !(value >= 0.0 && value <= 1.0))
        return std::nullopt;
    return value;
}

std::optional<QVector<quint8>> parseAddresses(const QString &text)
{
    QVector<quint8> addresses;
    // An empty item, as from a trailing comma or an empty list, fails to parse and refuses the
    // whole list.
    for (const QString &item : text.split(QLatin1Char(','))) {
        const std::optional<uint> address = parseNumber(item.trimmed(), HighestAddress);
        // Example: '1, 0x02' gives 1 and 2, while '1,1' or '0' is refused.
        if (!address || *address < LowestAddress || addresses.contains(quint8(*address)))
            return std::nullopt;
        addresses.append(quint8(*address));
    }
    return addresses;
}

// Pairs a probability option with the BusOptions member it sets, through a pointer to member.
struct ProbabilityOption
{
    QCommandLineOption option;
    double BusOptions::*field;
};

struct PauseOption
{
    QCommandLineOption option;
    int BusOptions::*field;
};

SimArguments reject(const QString &complaint)
{
    SimArguments arguments;
    arguments.action = SimArguments::Action::Reject;
    // The hint names whatever applicationName is set when parse runs.
    arguments.message = complaint + QStringLiteral("\nTry '%1 --help'.").arg(QCoreApplication::applicationName());
    return arguments;
}

QString badValue(const QCommandLineOption &option, const QString &value, const QString &expected)
{
    // The option is named by its first name. Example: "--drop: 'x' is not a probability from 0 to
    // 1."
    return QStringLiteral("--%1: '%2' is not %3.").arg(option.names().constFirst(), value, expected);
}

} // namespace

SimArguments SimArguments::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays time-of-flight distance modules answering a Modbus RTU master on one serial line.\n"
        "Prints the port to open as the first line, then serves it until SIGINT or SIGTERM."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption modulesOption(
        QStringLiteral("modules"),
        QStringLiteral("Comma-separated slave addresses of the modules, decimal or 0x-hex, 1 to 247 (default 1)."),
        QStringLiteral("list"), QStringLiteral("1"));
    const QCommandLineOption deviceOption(
        QStringLiteral("device"), QStringLiteral("Serve this serial device instead of a new pseudo-terminal."),
        QStringLiteral("path"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the readings' noise and of the faults, so runs repeat (default 1)."),
        QStringLiteral("n"), QStringLiteral("1"));
    // These options have no default value, so an unset one reads empty.
    const ProbabilityOption probabilities[] = {
        {{QStringLiteral("drop"), QStringLiteral("Probability that a reply is never sent."), QStringLiteral("p")},
         &BusOptions::dropProbability},
        {{QStringLiteral("corrupt"), QStringLiteral("Probability that a reply's CRC goes out wrong."),
          QStringLiteral("p")},
         &BusOptions::corruptProbability},
        {{QStringLiteral("split"), QStringLiteral("Probability that a reply goes out in two writes."),
          QStringLiteral("p")},
         &BusOptions::splitProbability},
        {{QStringLiteral("delay"), QStringLiteral("Probability that a reply goes out late."), QStringLiteral("p")},
         &BusOptions::delayProbability},
        {{QStringLiteral("duplicate"), QStringLiteral("Probability that a reply is sent twice."),
          QStringLiteral("p")},
         &BusOptions::duplicateProbability},
    };
    // The pause defaults come from BusOptions itself, so the help text and the stored default
    // agree.
    const BusOptions defaults;
    const PauseOption pauses[] = {
        {{QStringLiteral("split-gap-ms"),
          QStringLiteral("Pause between the two writes of a split reply (default %1).").arg(defaults.splitGapMs),
          QStringLiteral("ms"), QString::number(defaults.splitGapMs)},
         &BusOptions::splitGapMs},
        {{QStringLiteral("delay-ms"),
          QStringLiteral("How much later a delayed reply goes out (default %1).").arg(defaults.delayMs),
          QStringLiteral("ms"), QString::number(defaults.delayMs)},
         &BusOptions::delayMs},
    };
    const QCommandLineOption pacedOption(
        QStringLiteral("paced"),
        QStringLiteral("Send at the rate of 115200 baud 8N1, keeping 1.75 ms of silence between frames."));
    const QCommandLineOption halfDuplexOption(
        QStringLiteral("half-duplex"),
        QStringLiteral("Requests sent while a reply is on the line garble it and are lost. Needs --paced."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Log every frame on standard error."));

    // The order of adding is the order of the help listing.
    parser.addOptions({modulesOption, deviceOption, seedOption});
    for (const ProbabilityOption &probability : probabilities)
        parser.addOption(probability.option);
    for (const PauseOption &pause : pauses)
        parser.addOption(pause.option);
    parser.addOptions({pacedOption, halfDuplexOption, verboseOption});

    // parse, unlike process, never exits the program; errors come back as text, so main picks the
    // exit status.
    if (!parser.parse(arguments))
        return reject(parser.errorText());
    // Help is checked before any value, so --help works even beside invalid options.
    if (parser.isSet(helpOption)) {
        SimArguments help;
        help.action = Action::ShowHelp;
        help.message = parser.helpText();
        return help;
    }
    // Any positional argument is refused, and only the first is named.
    if (!parser.positionalArguments().isEmpty())
        return reject(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

    SimArguments result;
    const QString modules = parser.value(modulesOption);
    const std::optional<QVector<quint8>> addresses = parseAddresses(modules);
    if (!addresses)
        return reject(badValue(modulesOption, modules, QStringLiteral("a list of distinct addresses from 1 to 247")));
    result.bus.addresses = *addresses;

    const QString seed = parser.value(seedOption);
    // Any unsigned value up to UINT_MAX passes, in decimal or 0x-hex.
    const std::optional<uint> seedValue = parseNumber(seed, UINT_MAX);
    if (!seedValue)
        return reject(badValue(seedOption, seed, QStringLiteral("a number from 0 to 4294967295")));
    result.bus.seed = *seedValue;

    for (const ProbabilityOption &probability : probabilities) {
        const QString text = parser.value(probability.option);
        // An unset probability keeps the BusOptions default.
        if (text.isEmpty())
            continue;
        const std::optional<double> value = parseProbability(text);
        if (!value)
            return reject(badValue(probability.option, text, QStringLiteral("a probability from 0 to 1")));
        // Example: --drop 0.25 sets bus.dropProbability to 0.25.
        result.bus.*probability.field = *value;
    }

    for (const PauseOption &pause : pauses) {
        // Pause options always have a value, their default when unset, so none is skipped.
        const QString text = parser.value(pause.option);
        const std::optional<uint> value = parseNumber(text, LongestPauseMs);
        if (!value)
            return reject(badValue(pause.option, text, QStringLiteral("a number of milliseconds from 0 to 60000")));
        result.bus.*pause.field = int(*value);
    }

    result.bus.paced = parser.isSet(pacedOption);
    result.bus.halfDuplex = parser.isSet(halfDuplexOption);
    // Both flags are read first, so their order on the command line does not matter.
    if (result.bus.halfDuplex && !result.bus.paced)
        return reject(QStringLiteral("--half-duplex needs --paced: only paced replies take time on the line."));
    result.device = parser.value(deviceOption);
    result.verbose = parser.isSet(verboseOption);
    return result;
}
