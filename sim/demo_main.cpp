// The no-hardware demo: the console on a simulated bus of three modules,
// operated for a first look. With --screenshot it saves a picture once live
// values show, and exits.
#include "app/translation.h"
#include "console/mainwindow.h"
#include "sim/demo_session.h"
#include "sim/module_bus.h"
#include "sim/window_snapshot.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTranslator translator;
    // The result is ignored, so the demo carries on without a catalogue when none matches.
    installCatalogue(translator, QLocale::system().uiLanguages());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Meridan on a simulated bus of three modules."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the windows once values show, then exit."),
                                        QStringLiteral("png"));
    parser.addOption(screenshot);
    // QCommandLineParser::process exits the program itself on --help or on an unknown option.
    parser.process(application);

    QTextStream out(stdout);
    QTextStream err(stderr);
    BusOptions options;
    options.addresses = {0x01, 0x02, 0x03};
    ModuleBus bus(options);
    // Without the pseudo-terminal there is no port for the console to open, so the demo stops and
    // prints the bus's error.
    if (!bus.openPseudoTerminal()) {
        err << "meridan-demo: " << bus.errorString() << Qt::endl;
        return 1;
    }

    MainWindow window;
    window.move(40, 60);
    window.show();
    // The session acts through timers, so nothing happens until exec runs the event loop.
    DemoSession session(window, bus);
    session.start();

    if (parser.isSet(screenshot)) {
        const QString path = parser.value(screenshot);
        // The picture is taken 1.5 s after the first valuesShown, which fires once all module
        // displays are nonzero.
        QObject::connect(&session, &DemoSession::valuesShown, &application, [&] {
            // Let the values move on a little, as they would before anyone looks.
            QTimer::singleShot(1500, &application, [&] {
                if (!snapshotOfWindows(session.windows()).save(path)) {
                    err << "meridan-demo: cannot write " << path << Qt::endl;
                    application.exit(1);
                    return;
                }
                out << path << Qt::endl;
                application.exit(0);
            });
        });
        // This timeout races the picture; whichever fires first ends the loop with its own status.
        QTimer::singleShot(30000, &application, [&] {
            err << "meridan-demo: no values showed within 30 s" << Qt::endl;
            application.exit(1);
        });
    }
    // Returns the status passed to exit by the picture or the timeout, or 0 when the windows are
    // closed.
    return application.exec();
}
