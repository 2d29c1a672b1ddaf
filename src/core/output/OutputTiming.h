#pragma once

#include "support/Settings.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxo {

inline constexpr std::uint32_t kMaxUniverseDelayMs = 1000;
inline constexpr const char* kSyncUniverseKey = "Output/E131SyncUniverse";

// What one run of the outputs does about time, fixed once handed to the engine: the E1.31
// synchronisation universe and how much later than the others each slow controller's universe
// gets its frame. A change (the calibration's sliders) is a new object handed over whole.
struct OutputTiming {
    std::uint16_t syncUniverse = 0;                 // 0: no synchronisation
    std::map<std::uint32_t, std::uint32_t> delayMs; // universe number -> 1..1000 ms
    std::uint32_t delayOf(std::uint32_t universe) const {
        const auto it = delayMs.find(universe);
        return it == delayMs.end() ? 0 : it->second;
    }
};

// What one run asks for over the settings (vxo-cli's --sync-universe and --delay).
struct TimingOverrides {
    std::optional<std::uint16_t> syncUniverse;
    std::map<std::uint32_t, std::uint32_t> delayMs; // 0 ms takes a universe's setting away
};
OutputTiming withOverrides(OutputTiming timing, const TimingOverrides& overrides);

// The settings key of a universe's delay: "Output/UniverseDelay<U>".
std::string universeDelayKey(std::uint32_t universe);
void setUniverseDelay(Settings& settings, std::uint32_t universe, std::uint32_t ms);

// The timing of the settings for the universes listed; a value that cannot be used is left
// out and said in problems.
OutputTiming readOutputTiming(const Settings& settings, std::span<const std::uint32_t> universes,
                              std::vector<std::string>* problems = nullptr);

// "U=MS" (universe 1..63999, 0..1000 ms), or why not.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parseUniverseDelay(std::string_view text);
// A synchronisation universe: 0 (off) or 1..63999, or why not.
std::expected<std::uint16_t, std::string> parseSyncUniverse(std::string_view text);

} // namespace vxo
