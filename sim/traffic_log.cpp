/*
 * Hooks four lambdas to a bus's signals; each prints a direction or fault tag and the frame as
 * space-separated hex on standard error.
 */
#include "sim/traffic_log.h"

#include "sim/module_bus.h"

#include <cstdio>

namespace {

void logLine(const char *what, const QByteArray &bytes)
{
    std::fprintf(stderr, "%s %s\n", what, bytes.toHex(' ').constData());
    std::fflush(stderr);
}

} // namespace

void logTraffic(ModuleBus &bus)
{
    // The bus is also the context object, so these connections end when it is destroyed.
    QObject::connect(&bus, &ModuleBus::requestReceived, &bus, [](const QByteArray &frame) { logLine("<-", frame); });
    QObject::connect(&bus, &ModuleBus::replySent, &bus,
                     [](quint8, const QByteArray &frame) { logLine("->", frame); });
    QObject::connect(&bus, &ModuleBus::replyDropped, &bus,
                     [](quint8, const QByteArray &frame) { logLine("dropped", frame); });
    QObject::connect(&bus, &ModuleBus::requestCollided, &bus,
                     [](const QByteArray &bytes) { logLine("collided", bytes); });
}
