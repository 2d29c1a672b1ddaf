#pragma once

#include "support/SendResult.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace vxo {

// The line settings of a serial port that the output sets.
struct SerialSettings {
    int baud = 0;
    int dataBits = 8;
    bool markParity = false;
    bool twoStopBits = false;
    bool operator==(const SerialSettings&) const = default;
};

// An open serial port. Writes never wait longer than a short bounded time.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Error: the system's code.
    virtual std::expected<SerialSettings, int> settings() = 0;
    virtual std::expected<void, int> apply(const SerialSettings& s) = 0;
    virtual SendResult write(std::span<const std::uint8_t> bytes) = 0;
};

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Opens an existing device for writing, not shared; error: the system's code.
    virtual std::expected<std::unique_ptr<SerialPort>, int> open(const std::string& devicePath) = 0;
};

// Serial ports of this machine (termios). Mark parity uses CMSPAR.
class SystemSerialPorts final : public SerialPorts {
public:
    std::expected<std::unique_ptr<SerialPort>, int> open(const std::string& devicePath) override;
};

// Baud rate of a COM port table code: 0 = 38400, 1 = 57600, 2 = 115200.
int baudOfCode(std::uint16_t code);

} // namespace vxo
