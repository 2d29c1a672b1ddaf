#pragma once

#include "output/FtdiDevices.h"

#include <optional>
#include <string>
#include <vector>

namespace vxo {

class UserPrompts;

inline constexpr std::size_t kMaxListedAdapters = 10;

// The adapter chooser: the attached FTDI adapters as "%s - %s" (serial number,
// description), at most ten; OK gives the chosen adapter's serial number.
class UsbSerialModel {
public:
    UsbSerialModel(FtdiDeviceList& devices, UserPrompts& prompts);

    const std::vector<std::string>& lines() const { return m_lines; }
    // Why the list is empty when the driver could not be asked; else empty.
    const std::string& listError() const { return m_error; }
    // nullopt after "No Selection Made".
    std::optional<std::string> ok(std::optional<std::size_t> selected);

private:
    UserPrompts& m_prompts;
    std::vector<FtdiDeviceInfo> m_devices;
    std::vector<std::string> m_lines;
    std::string m_error;
};

} // namespace vxo
