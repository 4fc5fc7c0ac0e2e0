#include "sim/simulated_module.h"

#include "sim/rtu_frame.h"
#include "tof/register_map.h"

#include <QRandomGenerator>

namespace {

constexpr quint8 ReadHoldingRegisters = 0x03;
constexpr quint8 WriteSingleRegister = 0x06;
constexpr quint8 BroadcastAddress = 0x00;

constexpr quint8 IllegalFunction = 0x01;
constexpr quint8 IllegalDataAddress = 0x02;
constexpr quint8 IllegalDataValue = 0x03;

// Both requests the module knows are address, function, two words and CRC.
constexpr int RequestLength = 8;
// The module answers reads anywhere in its first 64 registers, unused ones as 0.
constexpr quint16 RegisterBlockSize = 0x40;
// The most registers one Modbus reply can carry.
constexpr quint16 MaxReadCount = 125;

constexpr qint64 NearMm = 150;
constexpr qint64 FarMm = 1800;
// One trip out and back, about 0.2 m/s: slow enough to follow on the display.
constexpr qint64 SweepPeriodMs = 16000;
// The module measures 50 times a second; reads in between repeat the sample.
constexpr qint64 SamplePeriodMs = 20;
constexpr int NoiseMm = 3;
constexpr int MinOffsetMm = 20;
constexpr int MaxOffsetMm = 50;

quint8 byteAt(const QByteArray &frame, int index)
{
    return quint8(frame.at(index));
}

ModuleReply exceptionReply(quint8 address, quint8 function, quint8 code)
{
    QByteArray body;
    body.append(char(address));
    body.append(char(function | 0x80));
    body.append(char(code));
    return {RtuFrame::withCrc(body), std::nullopt};
}

} // namespace

SimulatedModule::SimulatedModule(quint8 factoryAddress, quint32 seed)
    : m_factoryAddress(factoryAddress)
    , m_seed(seed)
    , m_address(factoryAddress)
{
    const quint32 seedWords[] = {seed, factoryAddress};
    QRandomGenerator draw(seedWords);
    m_phaseMs = qint64(draw.bounded(quint32(SweepPeriodMs)));
    m_mountingOffsetMm = quint16(draw.bounded(MinOffsetMm, MaxOffsetMm + 1));
}

quint16 SimulatedModule::offsetMm() const
{
    return m_calibrated ? 0 : m_mountingOffsetMm;
}

quint16 SimulatedModule::distanceAt(qint64 nowMs) const
{
    // A triangle: out from near to far in half a period, back in the other half.
    const qint64 at = (nowMs + m_phaseMs) % SweepPeriodMs;
    const qint64 half = SweepPeriodMs / 2;
    const qint64 travelled = at < half ? at : SweepPeriodMs - at;
    const qint64 target = NearMm + (FarMm - NearMm) * travelled / half;

    // Noise drawn from the seed and the sample number alone, so it needs no state.
    const qint64 sample = nowMs / SamplePeriodMs;
    const quint32 noiseSeed[] = {m_seed, m_factoryAddress, quint32(sample), quint32(sample >> 32)};
    const int noise = QRandomGenerator(noiseSeed).bounded(-NoiseMm, NoiseMm + 1);

    return quint16(target + offsetMm() + noise);
}

ModuleReply SimulatedModule::handle(const QByteArray &request, qint64 nowMs)
{
    // The shortest frame is an address, a function and the CRC.
    if (request.size() < 4 || !RtuFrame::crcMatches(request))
        return {};
    const quint8 address = byteAt(request, 0);
    if ((address != m_address && address != BroadcastAddress) || isRestartingAt(nowMs))
        return {};

    const bool broadcast = address == BroadcastAddress;
    const quint8 function = byteAt(request, 1);
    if (function != ReadHoldingRegisters && function != WriteSingleRegister)
        return broadcast ? ModuleReply{} : exceptionReply(m_address, function, IllegalFunction);
    if (request.size() != RequestLength)
        return broadcast ? ModuleReply{} : exceptionReply(m_address, function, IllegalDataValue);

    if (function == WriteSingleRegister) {
        const ModuleReply echo = writeRegister(request, nowMs);
        return broadcast ? ModuleReply{} : echo;
    }
    // A read nobody may answer is no read.
    if (broadcast)
        return {};
    return readRegisters(RtuFrame::wordAt(request, 2), RtuFrame::wordAt(request, 4), nowMs);
}

ModuleReply SimulatedModule::readRegisters(quint16 first, quint16 count, qint64 nowMs) const
{
    if (count == 0 || count > MaxReadCount)
        return exceptionReply(m_address, ReadHoldingRegisters, IllegalDataValue);
    if (quint32(first) + count > RegisterBlockSize)
        return exceptionReply(m_address, ReadHoldingRegisters, IllegalDataAddress);

    ModuleReply reply;
    QByteArray body;
    body.append(char(m_address));
    body.append(char(ReadHoldingRegisters));
    body.append(char(count * 2));
    for (quint16 index = first; index < first + count; ++index) {
        const quint16 value = registerAt(index, nowMs);
        body.append(char(value >> 8));
        body.append(char(value & 0xFF));
        if (index == TofRegisters::Distance)
            reply.distance = value;
    }
    reply.frame = RtuFrame::withCrc(body);
    return reply;
}

quint16 SimulatedModule::registerAt(quint16 index, qint64 nowMs) const
{
    switch (index) {
    case TofRegisters::SlaveAddress:
        return m_address;
    case TofRegisters::Distance:
        return distanceAt(nowMs);
    case TofRegisters::Calibration:
        return m_calibrated ? TofRegisters::CalibrationStart : 0;
    default:
        return 0;
    }
}

// The echo goes out from the address the request reached, whatever the write changes.
ModuleReply SimulatedModule::writeRegister(const QByteArray &request, qint64 nowMs)
{
    const quint16 index = RtuFrame::wordAt(request, 2);
    const quint16 value = RtuFrame::wordAt(request, 4);
    if (const quint8 code = checkWrite(index, value))
        return exceptionReply(m_address, WriteSingleRegister, code);
    applyWrite(index, value, nowMs);
    return {request, std::nullopt};
}

// The exception code a write earns, or 0 when the module takes it.
quint8 SimulatedModule::checkWrite(quint16 index, quint16 value) const
{
    switch (index) {
    case TofRegisters::Control:
        return value == TofRegisters::ControlFactoryReset || value == TofRegisters::ControlRestart
                   ? 0
                   : IllegalDataValue;
    case TofRegisters::SlaveAddress:
        // Address 0 is the broadcast, where no module could be asked anything.
        return value >= 1 && value <= 0xFF ? 0 : IllegalDataValue;
    case TofRegisters::Calibration:
        return value == TofRegisters::CalibrationStart ? 0 : IllegalDataValue;
    default:
        return IllegalDataAddress;
    }
}

void SimulatedModule::applyWrite(quint16 index, quint16 value, qint64 nowMs)
{
    switch (index) {
    case TofRegisters::Control:
        if (value == TofRegisters::ControlFactoryReset) {
            m_address = m_factoryAddress;
            m_calibrated = false;
        } else {
            m_silentUntilMs = nowMs + RestartSilenceMs;
        }
        break;
    case TofRegisters::SlaveAddress:
        m_address = quint8(value);
        break;
    case TofRegisters::Calibration:
        m_calibrated = true;
        break;
    default:
        break;
    }
}
