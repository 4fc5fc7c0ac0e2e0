#pragma once

#include <QByteArray>
#include <QString>

// A real pseudo-terminal pair. The application opens slavePath() with
// QSerialPort; the test plays the line on the master side.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    void write(const QByteArray &bytes);
    // Whatever the master side holds now; never blocks.
    QByteArray readAvailable();
    // Reads until at least `count` bytes came, processing Qt events meanwhile.
    QByteArray readAtLeast(int count, int timeoutMs = 5000);
    // Closes the master side, as if the adapter had been pulled.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
