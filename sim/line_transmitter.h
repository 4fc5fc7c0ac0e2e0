#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <optional>

class QRandomGenerator;

// The modules' side of the line: writes their frames one after the other to a
// file descriptor, each piece no earlier than it would leave a real line.
// Paced, bytes leave at 115200 baud 8N1 and frames keep the 1.75 ms silence
// of Modbus RTU after the request and between each other; otherwise a frame
// leaves as soon as it is due.
class LineTransmitter : public QObject
{
    Q_OBJECT

public:
    struct Frame
    {
        quint8 address = 0;
        QByteArray bytes;
        // The distance the frame carries, for as long as it is intact.
        std::optional<quint16> distance;
    };

    explicit LineTransmitter(bool paced, QObject *parent = nullptr);

    // Where frames go; -1 forgets every frame not yet sent.
    void setDescriptor(int fd);

    // Queues a frame that answers a request which has just ended. It starts
    // delayMs late at the earliest; splitAt > 0 sends its first splitAt bytes,
    // then pauses gapMs before the rest.
    void send(const Frame &frame, int delayMs, int splitAt, int gapMs);

    // Something else drove the line just now: if a frame is on it, its bytes
    // not yet out are garbled. Returns whether a frame was hit.
    bool collide(QRandomGenerator &generator);

signals:
    // The frame's last byte has been written.
    void frameSent(const LineTransmitter::Frame &frame);

private:
    struct Scheduled
    {
        Frame frame;
        // Bytes in the first piece: the whole frame unless it is split.
        int firstPiece = 0;
        qint64 startNs = 0;
        qint64 resumeNs = 0;
        int written = 0;
    };

    // When byte `index` of a frame has wholly left the line.
    qint64 byteDoneNs(const Scheduled &scheduled, int index) const;
    qint64 endNs(const Scheduled &scheduled) const;
    void transmit();
    void write(Scheduled &scheduled, int upTo);

    const bool m_paced;
    int m_fd = -1;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::deque<Scheduled> m_queue;
    // When the last queued frame ends.
    qint64 m_lineFreeNs = 0;
};
