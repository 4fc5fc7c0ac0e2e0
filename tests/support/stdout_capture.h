#pragma once

#include "message_log.h"

#include <QByteArray>

// Redirects the process's standard output into a temporary file while it
// lives; text() flushes and returns everything written so far.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QByteArray text() const;

private:
    // The test framework prints Qt's messages on standard output; collect
    // them aside so the capture holds only what the program wrote.
    MessageLog m_messages;
    int m_saved = -1;
    int m_file = -1;
};
