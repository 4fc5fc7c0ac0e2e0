#pragma once

#include "sim/bus_options.h"
#include "sim/line_transmitter.h"
#include "sim/rtu_request_framer.h"
#include "sim/simulated_module.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>
#include <QVector>

#include <vector>

class QSocketNotifier;

// Simulated modules answering a Modbus master on one serial line, served from
// the Qt event loop: either a new pseudo-terminal whose slave side the master
// opens, or a real serial device.
class ModuleBus : public QObject
{
    Q_OBJECT

public:
    explicit ModuleBus(const BusOptions &options, QObject *parent = nullptr);
    ~ModuleBus() override;

    // Creates a pseudo-terminal and serves its master side; the master
    // application opens portPath(). The bus holds the slave side open too, so
    // the application may close and reopen it without hanging the line up.
    bool openPseudoTerminal();
    // Serves a serial device at 115200 baud 8N1.
    bool openDevice(const QString &path);
    bool isOpen() const { return m_fd >= 0; }
    // What the master opens; empty while the bus is closed.
    QString portPath() const { return m_portPath; }
    QString errorString() const { return m_errorString; }

    const BusOptions &options() const { return m_options; }
    // Where the modules are now, in the order of options().addresses.
    QVector<quint8> addresses() const;
    // The module now at address, or nullptr.
    const SimulatedModule *module(quint8 address) const;

signals:
    // A frame taken off the line, whether or not a module wants it.
    void requestReceived(const QByteArray &frame);
    // Bytes that reached the line while a reply was on it: they are lost and the reply garbled.
    void requestCollided(const QByteArray &bytes);
    // A reply's last byte has been written, as it went out.
    void replySent(quint8 address, const QByteArray &frame);
    // A reply the drop fault swallowed.
    void replyDropped(quint8 address, const QByteArray &frame);
    // A reply carrying the distance left intact.
    void distanceServed(quint8 address, quint16 value);
    // The other side of the line went away; the bus is closed now.
    void hungUp();

private:
    bool serve(int fd, const QString &path);
    void close();
    void readLine();
    void takeRequest(const QByteArray &frame);
    void answer(const ModuleReply &reply);
    void frameSent(const LineTransmitter::Frame &frame);

    const BusOptions m_options;
    std::vector<SimulatedModule> m_modules;
    QRandomGenerator m_faultGenerator;
    QElapsedTimer m_clock;
    RtuRequestFramer m_framer;
    QTimer m_silence;
    LineTransmitter m_transmitter;

    int m_fd = -1;
    // The pseudo-terminal's slave side, held so that it never hangs up.
    int m_slaveFd = -1;
    QPointer<QSocketNotifier> m_notifier;
    QString m_portPath;
    QString m_errorString;
};
