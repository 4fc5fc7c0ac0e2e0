#pragma once

#include "sim/bus_options.h"

#include <QString>
#include <QStringList>

// What meridan-sim's command line asks for.
struct SimArguments
{
    enum class Action { Serve, ShowHelp, Reject };

    Action action = Action::Serve;
    BusOptions bus;
    // Empty: serve a new pseudo-terminal.
    QString device;
    bool verbose = false;
    // The help text for ShowHelp, the complaint for Reject.
    QString message;

    // Reads the whole command line, the program's name first.
    static SimArguments parse(const QStringList &arguments);
};
