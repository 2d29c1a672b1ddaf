#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

// One attached FTDI device as the driver's device list describes it.
struct FtdiDeviceInfo {
    // Field widths of the driver's record; longer texts are cut to them.
    static constexpr std::size_t kSerialChars = 15;
    static constexpr std::size_t kDescriptionChars = 63;

    std::uint32_t flags = 0;
    std::uint32_t type = 0;
    std::uint32_t id = 0; // vendor id in the high 16 bits, product id in the low
    std::uint32_t locationId = 0;
    std::string serialNumber;
    std::string description;

    bool operator==(const FtdiDeviceInfo&) const = default;
};

// A device text as the list holds it: up to its first NUL, cut to the field's width, and
// without control characters, which no adapter name contains.
std::string deviceText(std::string_view raw, std::size_t width);

// The FTDI adapters attached to this computer.
class FtdiDeviceList {
public:
    virtual ~FtdiDeviceList() = default;
    // The attached devices, or the text of why the driver could not list them.
    virtual std::expected<std::vector<FtdiDeviceInfo>, std::string> devices() = 0;
};

// A fixed list, for tests and for machines without the driver.
class FixedFtdiDevices final : public FtdiDeviceList {
public:
    explicit FixedFtdiDevices(std::vector<FtdiDeviceInfo> devices = {}) : m_devices(std::move(devices)) {}
    std::expected<std::vector<FtdiDeviceInfo>, std::string> devices() override { return m_devices; }

private:
    std::vector<FtdiDeviceInfo> m_devices;
};

// The devices libftdi1 finds on the USB buses (FTDI's vendor id, its usual product ids).
class LibFtdiDevices final : public FtdiDeviceList {
public:
    std::expected<std::vector<FtdiDeviceInfo>, std::string> devices() override;
};

} // namespace vxo
