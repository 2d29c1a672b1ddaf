/*
 * Formats cell positions as times for the time ruler and transport panel, and moves the play mark
 * and loop end. Every time comes from cellMs, which turns a cell into whole milliseconds using the
 * grid code's normalised resolution. timeText then chooses between seconds-only text and
 * minutes-and-seconds text. Setting the play mark always clears the loop end, and the loop end can
 * only be set once a play mark exists.
 */
#include "editor/TimeRuler.h"

#include "model/PlayMark.h"

#include "model/MyDocument.h"

#include <cstdio>

namespace vxo {

namespace {

// Milliseconds from the song's start to a cell, exact, so whole minutes read as such.
std::uint64_t cellMs(std::uint32_t cell, std::uint16_t gridCode) {
    // Example: cell 2400 with factor 1 gives 60000 ms, which timeText shows as "1:  0.0" in the
    // spaced form.
    return std::uint64_t{cell} * 25u * MyDocument::normalisedResolution(gridCode);
}

std::string timeText(std::uint32_t cell, std::uint16_t gridCode, bool spaced) {
    const std::uint64_t ms = cellMs(cell, gridCode);
    char buf[64];
    if (ms < 60000)
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(ms) / 1000.0);
    else
        std::snprintf(buf, sizeof buf, spaced ? "%d:  %.1f" : "%d:%.1f", static_cast<int>(ms / 60000),
                      static_cast<double>(ms % 60000) / 1000.0);
    return buf;
}

} // namespace

RulerTick rulerTick(std::uint32_t cell, std::uint16_t gridCode) {
    // Example at factor 1 (major 8): cell 16 is tall and labelled, cell 12 passes 12 % 4 == 0 and
    // gets the middle height, and cell 13 is short.
    const std::uint32_t major = MyDocument::normalisedResolution(gridCode) == 1 ? 8 : 10;
    if (cell % major == 0)
        return {0.6, true};
    if (cell % (major / 2) == 0)
        return {0.4, false};
    return {0.2, false};
}

std::string rulerLabel(std::uint32_t cell, std::uint16_t gridCode) {
    return timeText(cell, gridCode, true);
}

std::string markTimeText(std::uint32_t cell, std::uint16_t gridCode) {
    return timeText(cell, gridCode, false);
}

std::string playMarkText(const MyDocument& doc) {
    const auto mark = playMarkCell(doc);
    if (!mark)
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f Secs", static_cast<double>(cellMs(*mark, doc.resolution())) / 1000.0);
    return buf;
}

void setPlayMark(MyDocument& doc, std::uint32_t cell) {
    setPlayMarkCell(doc, cell);
    doc.h_AudioPlayMarkTimeUnitPosLoopEnd = 0;
}

std::optional<std::string_view> setLoopEnd(MyDocument& doc, std::uint32_t cell) {
    const auto mark = playMarkCell(doc);
    if (!mark)
        return std::nullopt;
    // The loop must end strictly after the play mark, so a cell equal to the mark is refused too.
    if (cell <= *mark)
        return kLoopBeforeStart;
    doc.h_AudioPlayMarkTimeUnitPosLoopEnd = cell;
    return std::nullopt;
}

} // namespace vxo
