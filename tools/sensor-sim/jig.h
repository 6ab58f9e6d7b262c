#pragma once

#include <cstdint>
#include <string>

// The jig of a production line: sensors plugged in one after another, each found at one
// address. A control file says which one is in it: a whole number, each new one a fresh sensor
// with its factory parameters; 0, nothing or no file: the jig is empty. Whoever drives the jig
// (a test, an operator's echo 3 > FILE) writes the file; the bus reads it before each frame it
// hears, so a sensor comes and goes between two requests as a plugged one would.
class Jig
{
public:
    Jig(std::string path, std::uint8_t address) : m_path(std::move(path)), m_address(address) {}

    // The number of the sensor in the jig now; 0 when none is.
    int plugged() const;
    std::uint8_t address() const { return m_address; }

private:
    std::string m_path;
    std::uint8_t m_address;
};
