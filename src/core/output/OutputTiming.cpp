/*
 * Reads, overrides and parses the run's output timing: the E1.31 synchronisation universe and
 * per-universe delays. Stored values are checked by the same parsers the command-line options use.
 * A bad stored value is reported and left out rather than failing the whole read. A delay of 0 is
 * never kept in the map, so delayOf's default 0 and an explicit 0 mean the same thing.
 */
#include "output/OutputTiming.h"

#include "output/Frames.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace vxo {

namespace {

std::optional<std::uint32_t> whole(std::string_view text) {
    std::uint32_t v = 0;
    // An unsigned from_chars takes digits only, with no sign, and fails when the value overflows
    // 32 bits. The whole text must be used up, so "12ms" and "12 " are refused, and empty text is
    // refused as well.
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::expected<std::uint32_t, std::string> delayValue(std::string_view text) {
    const auto ms = whole(text);
    if (!ms || *ms > kMaxUniverseDelayMs)
        return std::unexpected("a universe delay is 0 to " + std::to_string(kMaxUniverseDelayMs) + " ms, not '" +
                               std::string(text) + "'");
    return *ms;
}

} // namespace

std::string universeDelayKey(std::uint32_t universe) { return "Output/UniverseDelay" + std::to_string(universe); }

void setUniverseDelay(Settings& settings, std::uint32_t universe, std::uint32_t ms) {
    // Stored values are clamped, so 5000 is saved as "1000".
    settings.setValue(universeDelayKey(universe), std::to_string(std::min(ms, kMaxUniverseDelayMs)));
}

OutputTiming readOutputTiming(const Settings& settings, std::span<const std::uint32_t> universes,
                              std::vector<std::string>* problems) {
    OutputTiming t;
    // An unset or empty key leaves synchronisation off; a value that fails to parse also leaves it
    // off and is reported.
    if (const auto sync = settings.value(kSyncUniverseKey); sync && !sync->empty()) {
        if (auto n = parseSyncUniverse(*sync))
            t.syncUniverse = *n;
        else if (problems)
            problems->push_back(std::string(kSyncUniverseKey) + ": " + n.error());
    }
    for (const std::uint32_t u : universes) {
        const auto v = settings.value(universeDelayKey(u));
        if (!v || v->empty())
            continue;
        if (auto ms = delayValue(*v); !ms) {
            if (problems)
                problems->push_back(universeDelayKey(u) + ": " + ms.error());
        } else if (*ms > 0) {
            t.delayMs[u] = *ms;
        }
    }
    return t;
}

OutputTiming withOverrides(OutputTiming timing, const TimingOverrides& overrides) {
    if (overrides.syncUniverse)
        timing.syncUniverse = *overrides.syncUniverse;
    for (const auto& [universe, ms] : overrides.delayMs) {
        // For one run, 0 cancels a stored delay; other values are clamped to the same limit
        // setUniverseDelay uses.
        if (ms == 0)
            timing.delayMs.erase(universe);
        else
            timing.delayMs[universe] = std::min(ms, kMaxUniverseDelayMs);
    }
    return timing;
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parseUniverseDelay(std::string_view text) {
    const auto eq = text.find('=');
    // Without '=' there is no universe, and "=5" gives empty universe text, which whole refuses.
    const auto universe = eq == std::string_view::npos ? std::nullopt : whole(text.substr(0, eq));
    if (!universe || *universe < kE131FirstUniverse || *universe > kE131LastUniverse)
        return std::unexpected("--delay takes U=MS: a universe number (1 to 63999) and milliseconds, not '" +
                               std::string(text) + "'");
    // Everything after the first '=' is the delay, so "7=10=2" fails in delayValue.
    auto ms = delayValue(text.substr(eq + 1));
    if (!ms)
        return std::unexpected(ms.error());
    return std::pair{*universe, *ms};
}

std::expected<std::uint16_t, std::string> parseSyncUniverse(std::string_view text) {
    const auto n = whole(text);
    // 0 means off; 70000 fits in 32 bits but is refused, so the cast below never truncates.
    if (!n || (*n != 0 && (*n < kE131FirstUniverse || *n > kE131LastUniverse)))
        return std::unexpected("the synchronisation universe is 1 to 63999 (0 for none), not '" + std::string(text) +
                               "'");
    return static_cast<std::uint16_t>(*n);
}

} // namespace vxo
