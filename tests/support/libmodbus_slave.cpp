/*
 * Runs a libmodbus RTU slave over a given descriptor. The constructor builds a context and 64
 * holding registers, then starts serve on its own thread, which receives and answers requests
 * until the destructor sets m_stop. One mutex guards the register table between that thread and
 * the setters.
 */
#include "libmodbus_slave.h"

#include <modbus/modbus.h>

#include <stdexcept>

namespace {
constexpr int RegisterCount = 0x40;
}

LibmodbusSlave::LibmodbusSlave(int masterFd, quint8 address)
{
    // The device name is never opened: the context serves the given fd.
    m_context = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
    m_registers = modbus_mapping_new(0, 0, RegisterCount, 0);
    if (!m_context || !m_registers)
        throw std::runtime_error("libmodbus set-up failed");
    modbus_set_slave(m_context, address);
    modbus_set_socket(m_context, masterFd);
    // Wake up now and then to notice the stop request.
    modbus_set_indication_timeout(m_context, 0, 50000);
    m_thread = std::thread(&LibmodbusSlave::serve, this);
}

LibmodbusSlave::~LibmodbusSlave()
{
    m_stop = true;
    // Joined before freeing, since serve still uses the context and the table; stopping can take
    // up to one 50 ms receive timeout.
    m_thread.join();
    modbus_mapping_free(m_registers);
    modbus_free(m_context);
}

void LibmodbusSlave::setRegister(quint16 address, quint16 value)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // address must be below 64, as the table is indexed directly.
    m_registers->tab_registers[address] = value;
}

quint16 LibmodbusSlave::registerValue(quint16 address) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_registers->tab_registers[address];
}

void LibmodbusSlave::serve()
{
    uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!m_stop) {
        const int length = modbus_receive(m_context, request);
        if (length <= 0)
            continue;
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (modbus_reply(m_context, request, length, m_registers) > 0)
            ++m_replies;
    }
}
