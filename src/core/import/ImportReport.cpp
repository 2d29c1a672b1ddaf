/*
 * Builds the two views of an ImportReport: a JSON object for the command line and plain lines for
 * the window's dialog. Both read the same counters and total the per-kind effect counts through
 * totalEffects, so the two views always agree. Map counters come out in key order because std::map
 * keeps its keys sorted.
 */
#include "import/ImportReport.h"

#include "model/EffectData.h"
#include "support/Json.h"

namespace vxo {

// Known commands get their fixed word. Any other command is still counted, under "Kind_" plus its
// number, so command 7 becomes "Kind_7".
std::string effectKindWord(std::uint16_t cmd) {
    switch (cmd) {
    case kRampUp:
        return "Ramp_Up";
    case kRampDown:
        return "Ramp_Down";
    case kLevel:
        return "Level";
    default:
        return "Kind_" + std::to_string(cmd);
    }
}

// The sum across every effect kind. It is computed on each call rather than stored, so it cannot
// drift from effectsMade.
std::uint64_t ImportReport::totalEffects() const {
    std::uint64_t n = 0;
    for (const auto& [word, count] : effectsMade)
        n += count;
    return n;
}

namespace {
// Writes one map as a nested JSON object. An empty map still gives an empty object, so every key
// is always present in the output.
void counts(JsonWriter& j, std::string_view name, const std::map<std::string, std::uint64_t>& m) {
    j.key(name).beginObject();
    for (const auto& [k, v] : m)
        j.member(k, v);
    j.endObject();
}
} // namespace

// The members are written in a fixed order, and the three count objects and the messages array
// follow the scalar fields.
std::string ImportReport::json() const {
    JsonWriter j;
    j.beginObject()
        .member("kind", kind)
        .member("file", file)
        .member("completed", completed)
        .member("cancelled", cancelled)
        .member("resolutionMs", resolutionMs)
        .member("channelsMade", channelsMade)
        .member("rgbChannelsMade", rgbChannelsMade)
        .member("effectsTotal", totalEffects());
    counts(j, "effectsMade", effectsMade);
    counts(j, "skippedTypes", skippedTypes);
    counts(j, "approximated", approximated);
    j.member("cellsClipped", cellsClipped)
        .member("effectsDropped", effectsDropped)
        .member("effectsReplaced", effectsReplaced)
        .member("linesSkipped", linesSkipped)
        .member("displayGroup", displayGroup);
    j.key("messages").beginArray();
    for (const auto& m : messages)
        j.value(m);
    j.endArray().endObject();
    return j.str();
}

// Counters that are zero and maps that are empty are left out, so a clean import gives just the
// status, channel and effect lines.
std::string ImportReport::summary() const {
    std::string s;
    auto line = [&](const std::string& text) {
        s += text + "\n";
    };
    // Cancel is tested first because a cancelled import is also never completed; only one status
    // line is shown.
    if (cancelled)
        line("The import was cancelled: nothing was kept");
    else if (!completed)
        line("The import ended early: what was made before the message is kept");
    line("Channels made: " + std::to_string(channelsMade));
    if (rgbChannelsMade)
        line("RGB channels made: " + std::to_string(rgbChannelsMade));
    line("Effects made: " + std::to_string(totalEffects()));
    for (const auto& [k, v] : effectsMade)
        line("    " + k + ": " + std::to_string(v));
    if (!skippedTypes.empty()) {
        line("Effect types skipped:");
        for (const auto& [k, v] : skippedTypes)
            line("    " + k + ": " + std::to_string(v));
    }
    if (!approximated.empty()) {
        line("Values approximated:");
        for (const auto& [k, v] : approximated)
            line("    " + k + ": " + std::to_string(v));
    }
    // One line covers both counters, because effects past the grid's end show up either as clipped
    // cells or as dropped effects.
    if (cellsClipped || effectsDropped)
        line("Cells clipped at the end of the grid: " + std::to_string(cellsClipped) +
             " (effects dropped: " + std::to_string(effectsDropped) + ")");
    if (effectsReplaced)
        line("Effects replaced by a later one in the same cell: " + std::to_string(effectsReplaced));
    if (linesSkipped)
        line("Lines skipped: " + std::to_string(linesSkipped));
    if (!displayGroup.empty())
        line("Display group made of the imported channels: " + displayGroup);
    return s;
}

} // namespace vxo
