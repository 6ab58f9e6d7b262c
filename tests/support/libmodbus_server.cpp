#include "support/libmodbus_server.h"

#include <modbus.h>

#include <cerrno>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kStation = 1;
// Input registers for function 4.
constexpr int kInputCount = 24;

} // namespace

LibmodbusServer::LibmodbusServer(int holdingCount)
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return;
    m_slavePath = QString::fromLocal8Bit(name);
    // Raw until the program sets the line up itself: no echo of the server's replies.
    termios tio{};
    if (tcgetattr(m_slave, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(m_slave, TCSANOW, &tio);
    }

    m_context = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    m_mapping = modbus_mapping_new_start_address(0, 0, 0, 0, 0, holdingCount, 0, kInputCount);
    if (!m_context || !m_mapping)
        return;
    modbus_set_slave(m_context, kStation);
    modbus_set_socket(m_context, m_master);
    // A bounded wait for each request lets the thread see the stop flag.
    modbus_set_indication_timeout(m_context, 0, 50'000);
    m_ready = true;
    m_thread = std::thread([this] { serve(); });
}

LibmodbusServer::~LibmodbusServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Not modbus_close: the descriptor is ours, and it would restore line settings it never saved.
    if (m_context)
        modbus_free(m_context);
    if (m_mapping)
        modbus_mapping_free(m_mapping);
    if (m_slave >= 0)
        close(m_slave);
    if (m_master >= 0)
        close(m_master);
}

void LibmodbusServer::serve()
{
    uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!m_stop) {
        const int length = modbus_receive(m_context, request);
        if (length <= 0)
            continue; // timed out, not for this station, or a broken frame
        std::lock_guard<std::mutex> lock(m_mappingLock);
        if (modbus_reply(m_context, request, length, m_mapping) >= 0)
            ++m_answered;
    }
}

void LibmodbusServer::setHolding(int reg, std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_mappingLock);
    m_mapping->tab_registers[reg] = value;
}

std::uint16_t LibmodbusServer::holding(int reg)
{
    std::lock_guard<std::mutex> lock(m_mappingLock);
    return m_mapping->tab_registers[reg];
}

void LibmodbusServer::setInput(int reg, std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_mappingLock);
    m_mapping->tab_input_registers[reg] = value;
}
