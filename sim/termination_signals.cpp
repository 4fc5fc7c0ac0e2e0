/*
 * Turns SIGINT and SIGTERM into the received signal. The handler writes the signal number as one
 * byte into a non-blocking pipe, and a notifier on the read end calls drain from the event loop.
 * The pipe ends and the previous handlers sit in file statics that the handler and the object
 * share.
 */
#include "sim/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previousInt;
struct sigaction previousTerm;

void onSignal(int signalNumber)
{
    // write may change errno; restoring it hides that from the interrupted code.
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // Nothing to do if the pipe is full: a signal is waiting to be handled anyway.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0)
        qFatal("cannot create the signal pipe");
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
}

TerminationSignals::~TerminationSignals()
{
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    m_notifier->setEnabled(false);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void TerminationSignals::drain()
{
    char byte = 0;
    // The read end is non-blocking, so this stops once the pipe is empty; two queued signals emit
    // twice.
    while (::read(pipeFds[0], &byte, 1) == 1)
        emit received(int(quint8(byte)));
}
