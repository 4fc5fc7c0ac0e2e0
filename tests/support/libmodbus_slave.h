#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>

typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

// An independent Modbus RTU slave: libmodbus serving one address on a
// pseudo-terminal's master side, in a thread of its own.
class LibmodbusSlave
{
public:
    LibmodbusSlave(int masterFd, quint8 address);
    ~LibmodbusSlave();
    LibmodbusSlave(const LibmodbusSlave &) = delete;
    LibmodbusSlave &operator=(const LibmodbusSlave &) = delete;

    void setRegister(quint16 address, quint16 value);
    quint16 registerValue(quint16 address) const;
    // How many requests it answered.
    int replies() const { return m_replies; }

private:
    void serve();

    modbus_t *m_context = nullptr;
    modbus_mapping_t *m_registers = nullptr;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_replies{0};
    std::thread m_thread;
};
