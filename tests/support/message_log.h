#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every message on Qt's debug channels while it lives, as the
// default handler would print them (one line each, no trailing newline).
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList debugLines() const;
    QStringList warnings() const;
    void clear();

private:
    QtMessageHandler m_previous;
};
