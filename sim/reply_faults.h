#pragma once

#include "sim/bus_options.h"

class QRandomGenerator;

// What goes wrong with one reply.
struct ReplyFaults
{
    bool drop = false;
    // XORed into the CRC's high byte; 0 leaves the CRC intact.
    quint8 crcDamage = 0;
    // Bytes in the first of two writes; 0 sends the reply in one.
    int splitAt = 0;
    int delayMs = 0;
    bool duplicate = false;

    // Draws the faults of one reply of `length` bytes. Every draw is made
    // whatever the probabilities, so changing one of them leaves the outcomes
    // of the others as the seed had them.
    static ReplyFaults draw(const BusOptions &options, QRandomGenerator &generator, int length);
};
