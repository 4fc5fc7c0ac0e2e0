#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every message on Qt's debug channels while it lives, as the
// default handler would print them (one line each, no trailing newline).
// Logs may nest; each sees what came after its own start.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList debugLines() const;
    QStringList warnings() const;

private:
    QtMessageHandler m_previous;
    // Where this log's messages begin; logs may nest.
    int m_first;
};
