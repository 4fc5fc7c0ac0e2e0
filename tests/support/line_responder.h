#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QVector>

class PseudoTerminal;

// Plays every module on the line at once from the pseudo-terminal's master
// side: answers each distance read at once, with a value that counts up per
// module, and records every request it saw.
class LineResponder : public QObject
{
    Q_OBJECT

public:
    explicit LineResponder(PseudoTerminal &line);

    QVector<QByteArray> requests() const { return m_requests; }
    int answered() const { return m_answered; }

private:
    void readRequests();

    PseudoTerminal &m_line;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
    QVector<QByteArray> m_requests;
    QHash<quint8, quint16> m_nextValue;
    int m_answered = 0;
};

// A distance reply as a module sends it: address, 0x03, 2, value, CRC.
QByteArray distanceReply(quint8 address, quint16 value);
