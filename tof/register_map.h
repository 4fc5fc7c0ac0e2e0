#pragma once

#include <QtGlobal>

// A time-of-flight module's registers, all 16-bit holding registers, and the
// values the console writes to them.
namespace TofRegisters {

constexpr quint16 Control = 0x0000;
constexpr quint16 SlaveAddress = 0x001A;
constexpr quint16 Distance = 0x0034;
constexpr quint16 Calibration = 0x0038;

constexpr quint16 ControlFactoryReset = 1;
constexpr quint16 ControlRestart = 2;
constexpr quint16 CalibrationStart = 2;

} // namespace TofRegisters
