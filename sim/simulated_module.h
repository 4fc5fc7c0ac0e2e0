#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// What a module puts on the line for one request.
struct ModuleReply
{
    // Empty when the module keeps silent.
    QByteArray frame;
    // Set when the frame carries the distance register.
    std::optional<quint16> distance;
};

// One time-of-flight module as a Modbus RTU slave, without any I/O: it takes
// complete request frames and the time, and returns the bytes it answers.
// Everything it measures is a pure function of its seed and the time, so a
// test can predict every reading.
//
// It sees a target moving back and forth between 150 and 1800 mm. Until it is
// calibrated every reading is too long by a mounting offset of 20 to 50 mm
// (fixed by the seed); calibration removes the offset, a factory reset brings
// it back.
class SimulatedModule
{
public:
    // How long a restarting module does not listen.
    static constexpr qint64 RestartSilenceMs = 500;

    SimulatedModule(quint8 factoryAddress, quint32 seed);

    quint8 address() const { return m_address; }
    quint8 factoryAddress() const { return m_factoryAddress; }
    bool isCalibrated() const { return m_calibrated; }
    // What readings are too long by now: the mounting offset, or 0 once calibrated.
    quint16 offsetMm() const;
    bool isRestartingAt(qint64 nowMs) const { return nowMs < m_silentUntilMs; }

    // The distance register at nowMs.
    quint16 distanceAt(qint64 nowMs) const;

    // Takes one complete frame from the line, received at nowMs.
    ModuleReply handle(const QByteArray &request, qint64 nowMs);

private:
    ModuleReply readRegisters(quint16 first, quint16 count, qint64 nowMs) const;
    ModuleReply writeRegister(const QByteArray &request, qint64 nowMs);
    // Registers the module does not use read as 0.
    quint16 registerAt(quint16 index, qint64 nowMs) const;
    quint8 checkWrite(quint16 index, quint16 value) const;
    void applyWrite(quint16 index, quint16 value, qint64 nowMs);

    const quint8 m_factoryAddress;
    const quint32 m_seed;
    // Where in its back-and-forth the target is at time 0.
    qint64 m_phaseMs = 0;
    quint16 m_mountingOffsetMm = 0;

    quint8 m_address;
    bool m_calibrated = false;
    qint64 m_silentUntilMs = 0;
};
