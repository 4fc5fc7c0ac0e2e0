/*
 * Runs the simulator: the command line is parsed first, and help or a complaint ends the program
 * at once with status 0 or 2. Otherwise a bus opens on a new pseudo-terminal or on the given
 * device and is served from the Qt event loop. A termination signal quits the loop normally, while
 * a hang-up or a failed open ends it with status 1. The port path goes to standard output only
 * once the bus is open.
 */
#include "sim/module_bus.h"
#include "sim/sim_arguments.h"
#include "sim/termination_signals.h"
#include "sim/traffic_log.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    // The text is converted to the local 8-bit encoding for the C stream, and the newline and
    // flush follow so each message arrives as one complete line.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("meridan-sim"));

    const SimArguments arguments = SimArguments::parse(QCoreApplication::arguments());
    if (arguments.action == SimArguments::Action::ShowHelp) {
        print(stdout, arguments.message);
        return 0;
    }
    if (arguments.action == SimArguments::Action::Reject) {
        print(stderr, arguments.message);
        return 2;
    }

    // Handled from here on, so a signal never cuts the program off half way.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    ModuleBus bus(arguments.bus);
    const bool opened = arguments.device.isEmpty() ? bus.openPseudoTerminal() : bus.openDevice(arguments.device);
    if (!opened) {
        print(stderr, bus.errorString());
        return 1;
    }
    QObject::connect(&bus, &ModuleBus::hungUp, &app, [&bus] {
        print(stderr, bus.errorString());
        QCoreApplication::exit(1);
    });
    if (arguments.verbose)
        logTraffic(bus);

    // Whoever started the program waits for this line to find the port.
    print(stdout, bus.portPath());
    return app.exec();
}
