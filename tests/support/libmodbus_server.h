#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

// libmodbus as the sensor: an RTU server at station 1 serving a register map, on the master
// side of a pseudo-terminal whose slave side the program opens by path.
//
// libmodbus opens its line by path, and a master side has none; so the server is given the
// master descriptor with modbus_set_socket and never connects. Its RTU backend only reads,
// writes and selects on that descriptor, which a pseudo-terminal master supports.
//
// The server blocks in modbus_receive, so it runs in a thread of its own; the program under
// test stays on the window's thread. The register map is shared under a lock.
class LibmodbusServer
{
public:
    // holdingCount: registers 0 up to it; the default reaches the address register 0x0B00.
    explicit LibmodbusServer(int holdingCount = 0x0B01);
    ~LibmodbusServer();
    LibmodbusServer(const LibmodbusServer &) = delete;
    LibmodbusServer &operator=(const LibmodbusServer &) = delete;

    bool isReady() const { return m_ready; }
    QString slavePath() const { return m_slavePath; }

    void setHolding(int reg, std::uint16_t value);
    std::uint16_t holding(int reg);
    void setInput(int reg, std::uint16_t value);
    // Requests answered so far (replies and exception replies alike).
    int answered() const { return m_answered; }

private:
    void serve();

    int m_master = -1;
    // Kept open so that the master never sees a hang-up while the program's side is closed.
    int m_slave = -1;
    QString m_slavePath;
    modbus_t *m_context = nullptr;
    modbus_mapping_t *m_mapping = nullptr;
    std::mutex m_mappingLock;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    bool m_ready = false;
    std::thread m_thread;
};
