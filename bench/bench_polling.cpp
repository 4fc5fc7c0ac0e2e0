// What a console polling N modules costs: CPU time per second of polling and
// peak memory, with the modules simulated in the same process (their share
// of the CPU is small and counted in). Usage: bench_polling [modules] [seconds]
#include "console/mainwindow.h"
#include "sim/input_dialog_answerer.h"
#include "sim/module_bus.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Replies the windows rejected: each leaves one line on the debug channel.
int rejected = 0;
void countRejects(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("modbus ")))
        ++rejected;
}

long peakRssKb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    qInstallMessageHandler(countRejects);
    const int moduleCount = argc > 1 ? QByteArray(argv[1]).toInt() : 8;
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 10;

    BusOptions options;
    options.addresses.clear();
    for (int address = 1; address <= moduleCount; ++address)
        options.addresses.append(quint8(address));
    ModuleBus bus(options);
    if (!bus.openPseudoTerminal())
        return 1;
    int replies = 0;
    QObject::connect(&bus, &ModuleBus::distanceServed, &bus, [&replies] { ++replies; });

    MainWindow window;
    auto *ports = window.findChild<QComboBox *>(QStringLiteral("comboBox_com"));
    ports->addItem(bus.portPath());
    window.findChild<QPushButton *>(QStringLiteral("pushButton_com_connect"))->click();
    for (int address = 1; address <= moduleCount; ++address) {
        InputDialogAnswerer answerer(QString::number(address, 16));
        window.findChild<QPushButton *>(QStringLiteral("pushButton_add_device"))->click();
    }

    // Measure after a second of settling in.
    QElapsedTimer wall;
    double cpuAtStart = 0;
    int repliesAtStart = 0;
    int rejectedAtStart = 0;
    QTimer::singleShot(1000, &application, [&] {
        wall.start();
        cpuAtStart = cpuSeconds();
        repliesAtStart = replies;
        rejectedAtStart = rejected;
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &application, &QCoreApplication::quit);
    });
    application.exec();

    const double elapsed = wall.elapsed() / 1000.0;
    std::printf("modules %d, %.1f s: cpu %.1f%% of a core, %.0f replies/s, %.1f rejected/s, peak rss %ld KiB\n",
                moduleCount, elapsed, 100.0 * (cpuSeconds() - cpuAtStart) / elapsed,
                (replies - repliesAtStart) / elapsed, (rejected - rejectedAtStart) / elapsed, peakRssKb());
    return 0;
}
