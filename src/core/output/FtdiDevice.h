#pragma once

#include "output/FtdiDevices.h"
#include "output/SerialPort.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vxo {

// An open FTDI USB adapter: the operations the output drives it with. Each returns 0 on
// success or the driver's error code.
class FtdiDevice {
public:
    enum class Purge { Receive = 1, Transmit = 2 };
    virtual ~FtdiDevice() = default;
    virtual int setBaudRate(int baud) = 0;
    // stopBits: 0 = one, 2 = two; parity: 0 = none, 3 = mark.
    virtual int setDataCharacteristics(int wordLength, int stopBits, int parity) = 0;
    // The chip's 3 MHz clock divided by this gives the bit rate (12 = 250 kbit/s for DMX512).
    virtual int setDivisor(int divisor) = 0;
    virtual int setFlowNone() = 0;
    virtual int clearRts() = 0;
    virtual int purge(Purge which) = 0;
    virtual int reset() = 0;
    virtual int setBreak(bool on) = 0;
    // Complete when ok() and written equals the count given.
    virtual SendResult write(std::span<const std::uint8_t> bytes) = 0;
};

class FtdiDriver {
public:
    virtual ~FtdiDriver() = default;
    virtual std::expected<std::unique_ptr<FtdiDevice>, int> open(const std::string& serialNumber) = 0;
    virtual std::expected<std::vector<FtdiDeviceInfo>, int> devices() = 0;
};

// FTDI adapters through libftdi1.
class LibFtdiDriver final : public FtdiDriver {
public:
    std::expected<std::unique_ptr<FtdiDevice>, int> open(const std::string& serialNumber) override;
    std::expected<std::vector<FtdiDeviceInfo>, int> devices() override;
};

} // namespace vxo
