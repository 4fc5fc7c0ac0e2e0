/*
 * Swaps standard output for an unlinked temporary file and back. The constructor flushes and
 * redirects, text reads the file from its start, and the destructor restores the descriptor and
 * replays the capture.
 */
#include "stdout_capture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    char path[] = "/tmp/meridan-stdout-XXXXXX";
    // mkstemp fills in a unique name; the file is unlinked right after and stays reachable only
    // through the descriptor.
    m_file = ::mkstemp(path);
    if (m_file < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(path);
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(m_file, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    // Hand everything on, the test framework's own report lines included.
    const QByteArray captured = text();
    ::dup2(m_saved, STDOUT_FILENO);
    std::fwrite(captured.constData(), 1, size_t(captured.size()), stdout);
    std::fflush(stdout);
    ::close(m_saved);
    ::close(m_file);
}

QByteArray StdoutCapture::text() const
{
    std::fflush(stdout);
    QByteArray bytes;
    char chunk[512];
    for (off_t at = 0;;) {
        // pread leaves the shared file offset alone, so later writes to stdout still append.
        const ssize_t got = ::pread(m_file, chunk, sizeof chunk, at);
        if (got <= 0)
            break;
        bytes.append(chunk, int(got));
        at += got;
    }
    return bytes;
}
