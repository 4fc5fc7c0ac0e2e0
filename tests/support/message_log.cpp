#include "message_log.h"

#include <QVector>

#include <utility>

namespace {
QVector<std::pair<QtMsgType, QString>> collected;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    collected.append({type, message});
}

// Said on every module window: its port and timer slots follow the on_*
// naming, yet are connected by hand. And the offscreen platform's own note.
bool isKnownNoise(const QString &text)
{
    return text.startsWith(QLatin1String("QMetaObject::connectSlotsByName: No matching signal for on_com_readyread"))
        || text.startsWith(QLatin1String("QMetaObject::connectSlotsByName: No matching signal for on_SensorTimer"))
        || text.startsWith(QLatin1String("This plugin does not support"));
}

QStringList ofType(bool debug, int first)
{
    QStringList lines;
    for (int i = first; i < collected.size(); ++i) {
        const auto &[type, text] = collected.at(i);
        if ((type == QtDebugMsg) == debug && !isKnownNoise(text))
            lines.append(text);
    }
    return lines;
}
} // namespace

MessageLog::MessageLog()
    : m_previous(qInstallMessageHandler(collect))
    , m_first(collected.size())
{
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageLog::debugLines() const
{
    return ofType(true, m_first);
}

QStringList MessageLog::warnings() const
{
    return ofType(false, m_first);
}
