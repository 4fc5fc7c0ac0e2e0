#pragma once

#include <QVector>
#include <QtGlobal>

// How a ModuleBus plays its line: which modules answer on it and what goes
// wrong with their replies. Faults are drawn from the seed, so a run repeats.
struct BusOptions
{
    // One module per address, each starting there as its factory address.
    QVector<quint8> addresses{1};
    quint32 seed = 1;

    // Probabilities from 0 to 1, drawn for every reply.
    double dropProbability = 0.0;
    // The CRC's high byte goes out wrong.
    double corruptProbability = 0.0;
    // The reply goes out in two writes, splitGapMs apart.
    double splitProbability = 0.0;
    // The reply goes out delayMs later than it would.
    double delayProbability = 0.0;
    // The module answers the same request twice.
    double duplicateProbability = 0.0;
    int splitGapMs = 20;
    int delayMs = 50;

    // Bytes leave at the rate of 115200 baud 8N1, with the 1.75 ms of silence
    // Modbus RTU keeps between frames.
    bool paced = false;
    // Bytes the master sends while a reply is on the line garble the rest of
    // that reply and are lost themselves, as with two RS-485 drivers on one
    // pair. Meant for a paced line, where replies take time.
    bool halfDuplex = false;
};
