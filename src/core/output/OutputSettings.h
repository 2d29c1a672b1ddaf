#pragma once

#include "output/Frames.h"
#include "support/Settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vxo {

// The E1.31 source identifier of this installation: a random version-4 UUID made the first
// time it is asked for and kept in the settings, so receivers see one source per computer.
Cid installationCid(Settings& settings);
std::string cidText(const Cid& cid);
std::optional<Cid> parseCid(const std::string& text);

// The device a COM port number stands for: the setting "Output/Com<n>", else /dev/ttyUSB<n-1>.
std::string comDevicePath(const Settings& settings, std::uint32_t comPort);
void setComDevicePath(Settings& settings, std::uint32_t comPort, const std::string& path);

} // namespace vxo
