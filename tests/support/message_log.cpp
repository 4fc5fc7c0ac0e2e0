#include "message_log.h"

#include <QVector>

#include <utility>

namespace {
QVector<std::pair<QtMsgType, QString>> collected;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    collected.append({type, message});
}

QStringList ofType(bool debug)
{
    QStringList lines;
    for (const auto &[type, text] : std::as_const(collected)) {
        if ((type == QtDebugMsg) == debug)
            lines.append(text);
    }
    return lines;
}
} // namespace

MessageLog::MessageLog()
    : m_previous(qInstallMessageHandler(collect))
{
    collected.clear();
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageLog::debugLines() const
{
    return ofType(true);
}

QStringList MessageLog::warnings() const
{
    return ofType(false);
}

void MessageLog::clear()
{
    collected.clear();
}
