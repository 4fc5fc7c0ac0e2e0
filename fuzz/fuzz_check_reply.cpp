// Any bytes as a reply: the check must never read past the frame, and what
// it accepts must be exactly what the frame's layout promises.
#include "modbus/modbus_master.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // The check reports every failure on the debug channel: keep it quiet.
    static const QtMessageHandler quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &,
                                                                    const QString &) {});
    Q_UNUSED(quiet);
    if (size < 1)
        return 0;
    const quint8 slave = bytes[0];
    const QByteArray frame(reinterpret_cast<const char *>(bytes + 1), int(size - 1));
    const Modbus_Master master(slave, nullptr);

    QByteArray data("untouched");
    const quint8 result = master.check_reply(frame, data);
    if (result != Modbus_Master::Reply_Ok) {
        if (data != "untouched")
            std::abort();
        return 0;
    }
    const int count = quint8(frame.at(2));
    if (quint8(frame.at(0)) != slave || frame.size() != count + 5 || data.size() != (count + 1) / 2 * 2
        || data.left(count) != frame.mid(3, count)) {
        std::abort();
    }
    return 0;
}
