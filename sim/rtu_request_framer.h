#pragma once

#include <QByteArray>
#include <QVector>

// Cuts Modbus RTU requests out of the byte stream a master writes. A frame
// whose function tells its length is taken as soon as it is complete and its
// CRC holds, so requests written back to back come apart; anything else waits
// until the line falls silent and is then handed on whole.
class RtuRequestFramer
{
public:
    // Appends bytes and returns every complete request now at the front, in order.
    QVector<QByteArray> feed(const QByteArray &bytes);

    // The line fell silent: whatever is left is one frame, maybe garbage.
    QByteArray takeRest();

    bool hasPending() const { return !m_pending.isEmpty(); }

private:
    QByteArray m_pending;
};
