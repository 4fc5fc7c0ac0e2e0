/*
 * Wraps an openpty pair. The slave side is made raw for the application to open by path; the test
 * reads and writes the non-blocking master side. readAvailable drains what is there, readAtLeast
 * repeats it while Qt events run, and closeMaster cuts the line.
 */
#include "pseudo_terminal.h"

#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Raw from the start, so nothing the test writes is echoed or edited.
    termios raw{};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
    ::close(m_slave);
}

void PseudoTerminal::write(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_master, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw std::runtime_error("write to pty master failed");
        // write may take only part of the buffer; the loop resumes after what it took.
        data += written;
        left -= written;
    }
}

QByteArray PseudoTerminal::readAvailable()
{
    QByteArray bytes;
    char chunk[512];
    for (;;) {
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        // The master is non-blocking, so an empty master ends the loop here instead of waiting;
        // after closeMaster the read fails and the result is empty.
        if (got <= 0)
            break;
        bytes.append(chunk, int(got));
    }
    return bytes;
}

QByteArray PseudoTerminal::readAtLeast(int count, int timeoutMs)
{
    QByteArray bytes;
    (void)QTest::qWaitFor([&] {
        bytes += readAvailable();
        return bytes.size() >= count;
    }, timeoutMs);
    // On timeout this returns what came, possibly fewer than count bytes; it may also return more.
    return bytes;
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}
