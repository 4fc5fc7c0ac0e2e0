/*
 * Draws one reply's faults from the bus options, each flag an independent test of a uniform draw
 * against its probability. The damage byte and the cut position are also drawn on every call.
 */
#include "sim/reply_faults.h"

#include <QRandomGenerator>

ReplyFaults ReplyFaults::draw(const BusOptions &options, QRandomGenerator &generator, int length)
{
    const bool drop = generator.generateDouble() < options.dropProbability;
    const bool corrupt = generator.generateDouble() < options.corruptProbability;
    const quint8 damage = quint8(generator.bounded(1, 256));
    const bool split = generator.generateDouble() < options.splitProbability;
    // Every frame has at least an address, a function and the CRC to cut between.
    const int cut = generator.bounded(1, qMax(2, length));
    const bool delay = generator.generateDouble() < options.delayProbability;
    const bool duplicate = generator.generateDouble() < options.duplicateProbability;

    ReplyFaults faults;
    faults.drop = drop;
    faults.crcDamage = corrupt ? damage : 0;
    faults.splitAt = split ? cut : 0;
    faults.delayMs = delay ? options.delayMs : 0;
    faults.duplicate = duplicate;
    return faults;
}
