#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

struct MyDocument;

inline constexpr std::string_view kLoopBeforeStart = "End of Loop can NOT be Before Start";

// The tick the time ruler draws at a cell: its height as a share of the ruler's, and whether
// the cell is labelled with its time.
struct RulerTick {
    double height = 0.2;
    bool labelled = false;
    bool operator==(const RulerTick&) const = default;
};
// 25 ms cells: labelled every 8th, middle ticks every 4th; 50 and 100 ms: every 10th and 5th.
RulerTick rulerTick(std::uint32_t cell, std::uint16_t gridCode);
// "%.1f" seconds below a minute, else "%d:  %.1f" (minutes, then the remaining seconds).
std::string rulerLabel(std::uint32_t cell, std::uint16_t gridCode);
// A mark's time where the transport panel shows it: "%.1f" below a minute, else "%d:%.1f".
std::string markTimeText(std::uint32_t cell, std::uint16_t gridCode);
// The play mark as "%.3f Secs", empty while none is set.
std::string playMarkText(const MyDocument& doc);

// A right click on the ruler: the play mark moves to the cell and the loop end is cleared.
void setPlayMark(MyDocument& doc, std::uint32_t cell);
// A Ctrl+right click: the loop end moves to the cell. Nothing happens without a play mark; a
// cell at or before the play mark is refused with kLoopBeforeStart (returned, to be shown).
std::optional<std::string_view> setLoopEnd(MyDocument& doc, std::uint32_t cell);

} // namespace vxo
