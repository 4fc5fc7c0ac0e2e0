// Any bytes a master might write: the simulated line must cut them into
// frames without losing or inventing a byte, and every answer a module gives
// must be a sealed Modbus reply from its own address.
#include "sim/rtu_frame.h"
#include "sim/rtu_request_framer.h"
#include "sim/simulated_module.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char *>(bytes), int(size));
    RtuRequestFramer framer;
    SimulatedModule module(0x01, 7);
    QByteArray seen;
    qint64 nowMs = 0;

    // Fed in uneven pieces, as reads of a line come.
    for (int at = 0, piece = 1; at < stream.size(); at += piece, piece = piece % 13 + 1) {
        QVector<QByteArray> frames = framer.feed(stream.mid(at, piece));
        if (at + piece >= stream.size())
            frames.append(framer.takeRest());
        for (const QByteArray &frame : frames) {
            seen += frame;
            const quint8 addressBefore = module.address();
            const ModuleReply reply = module.handle(frame, nowMs += 7);
            if (reply.frame.isEmpty())
                continue;
            if (!RtuFrame::crcMatches(reply.frame) || quint8(reply.frame.at(0)) != addressBefore)
                std::abort();
        }
    }
    if (seen != stream)
        std::abort();
    return 0;
}
