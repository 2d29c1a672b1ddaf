/*
 * Turns stored effects into what the grid draws and shows. EffectLooks caches, per key, the few
 * record fields painting needs. Records are read lazily, and inside a ReadBatch they all share one
 * store read scope opened at the first miss. rowEffects asks effectsOverlapping for the spans in a
 * cell range, using that cache for lengths, and pairs each span with its look, clipped to the
 * range. levelScaledColor dims a colour by a percent level, and effectDescription formats the
 * Shift-hover text from a record and the row's colours.
 */
#include "editor/GridCells.h"

#include "editor/EffectSpans.h"
#include "editor/GridEditing.h"
#include "model/EffectData.h"
#include "model/MyDocument.h"
#include "model/RawChan.h"
#include "store/EffectStore.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace vxo {

std::uint32_t levelScaledColor(std::uint32_t bgr, float level) {
    if (level >= 100.0f)
        return bgr & 0xFFFFFF;
    // Written as a negated comparison so that a NaN level also gives black.
    if (!(level > 1.0f))
        return 0;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Each component is scaled separately. For example, 200 at level 50 gives 100, and at
        // level 33.3 gives 66.6, truncated to 66.
        const float c = static_cast<float>((bgr >> shift) & 0xFF) * level / 100.0f;
        out |= static_cast<std::uint32_t>(c) << shift;
    }
    return out;
}

const EffectLook* EffectLooks::find(GuidKey key, bool* notFound) {
    if (notFound)
        *notFound = false;
    // The returned pointer addresses the map's element, which survives later insertions but not
    // forget() or clear(). RowEffect pointers must not outlive those calls.
    if (const auto it = m_looks.find(key); it != m_looks.end())
        return &it->second;
    EffectData e;
    // Only the first miss inside a batch opens the read scope. The ReadBatch destructor closes it
    // again.
    if (m_batched && !m_reads)
        m_reads.emplace(m_store);
    const int r = m_store.readEffect(key, e);
    // Failed reads are not cached, so the same key is read again on the next lookup.
    if (r != kStoreOk) {
        if (notFound)
            *notFound = r == kStoreNotFound;
        return nullptr;
    }
    EffectLook look;
    look.cmd = e.E_Cmd;
    look.length = e.E_Length;
    if (e.E_Cmd == kPixelPlane) {
        look.fade = e.E_StartPixelPlaneRUIntensityLength != 0 || e.E_EndPixelPlaneRUIntensityLength != 0;
        look.label = e.name();
    } else {
        look.label = e.animationWord();
    }
    return &m_looks.emplace(key, std::move(look)).first->second;
}

void rowEffects(const RawChan& channel, EffectLooks& looks, std::uint32_t firstCell, std::uint32_t lastCell,
                std::vector<RowEffect>& out, std::vector<std::uint32_t>& missingCells) {
    out.clear();
    // A row can be drawn only as far as both its cell count and its effect map reach.
    const std::uint32_t cells = std::min(channel.cellCount, channel.ChanEffects.size());
    if (cells == 0 || firstCell >= cells)
        return;
    // For example, with 100 cells, a request for 90..200 becomes 90..99.
    lastCell = std::min(lastCell, cells - 1);
    const auto spans = effectsOverlapping(
        channel, firstCell, lastCell, [&](std::uint32_t start, GuidKey key) -> std::optional<std::uint32_t> {
            bool notFound = false;
            const EffectLook* look = looks.find(key, &notFound);
            if (!look) {
                if (notFound)
                    missingCells.push_back(start);
                return std::nullopt;
            }
            return look->length;
        },
        looks.reach());
    for (const EffectSpan& s : spans) {
        // Trigger rows' lengths are not read from the record: it is looked up here.
        bool notFound = false;
        // For non-trigger rows this is a cache hit. Trigger rows never called the length callback,
        // so their records are first read, and a missing one first reported, here.
        const EffectLook* look = looks.find(s.key, &notFound);
        if (!look) {
            if (notFound)
                missingCells.push_back(s.first);
            continue;
        }
        // For example, a span 5..20 in range 10..15 gives start 5, first 10, last 15.
        out.push_back({s.first, std::max(s.first, firstCell), std::min(s.last, lastCell), look});
    }
}

namespace {

// The patterns are this file's own literals.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string format(const char* pattern, auto... args) {
    // A null buffer makes snprintf return only the length needed. A negative result (an encoding
    // error) yields an empty string.
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string s(static_cast<std::size_t>(std::max(n, 0)), '\0');
    // The size + 1 lets snprintf write its terminator into the string's own trailing null slot.
    std::snprintf(s.data(), s.size() + 1, pattern, args...);
    return s;
}
#pragma GCC diagnostic pop

std::string rgbText(const RawChan& c, std::uint32_t cell) {
    // Rows that are not RGB rows, and cells past the colour array, give empty text.
    if (c.h_RGB == 0 || cell >= c.colors.size())
        return {};
    const std::uint32_t v = c.colors[cell];
    // The low byte is red, then green, then blue. For example, 0x00336699 reads R 153 G 102 B 51.
    return format("R %d G %d B %d", static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

} // namespace

std::string effectDescription(const EffectData& e, const RawChan& channel, std::uint32_t startCell,
                              const MyDocument& doc) {
    // Seconds per cell. For example, at 50 ms per cell, start cell 40 shows 2.000 seconds and a
    // 20-cell length shows 1.000 seconds.
    const double cellSeconds = doc.milliSecPerTimeUnit() / 1000.0;
    const double at = startCell * cellSeconds;
    const double over = e.E_Length * cellSeconds;
    const std::string name = e.name();
    const unsigned long long id = e.E_Guid;
    const int tics = e.E_Length;
    const std::string first = rgbText(channel, startCell);
    // The end colour comes from the effect's last cell. A zero length falls back to the start
    // cell.
    const std::string last = rgbText(channel, startCell + (e.E_Length > 0 ? e.E_Length - 1u : 0u));
    switch (e.E_Cmd) {
    case kRampUp:
    case kRampDown:
        // The %0.f conversion prints levels with no decimals.
        return format("Control Name = %s\r\nID = %llu\r\n\r\n%s\r\nStarting Level = %0.f\r\nEnding Level = "
                      "%0.f\r\nStarting at %.3f Seconds\r\nOver %d Tics or %.3f Seconds\r\nStart Color: "
                      "%s\r\nEnd Color %s",
                      name.c_str(), id, e.E_Cmd == kRampUp ? "Ramp Up" : "Ramp Down",
                      static_cast<double>(e.E_StartValue), static_cast<double>(e.E_EndValue), at, tics, over,
                      first.c_str(), last.c_str());
    case kLevel:
        return format("Control Name = %s\r\nID = %llu\r\n\r\nLevel Intensity\r\nLevel = %0.f\r\n\r\nStarting at "
                      "%.3f Seconds\r\nOver %d Tics or %.3f Seconds\r\nStart Color: %s\r\nEnd Color %s",
                      name.c_str(), id, static_cast<double>(e.E_LevelValue), at, tics, over, first.c_str(),
                      last.c_str());
    case kPixelPlane:
    case kPixelPlaneAllOff:
        return format("%s = %s\r\nID = %llu\r\n\r\nLevel Intensity\r\nLevel = %0.f\r\n\r\nStarting at %.3f "
                      "Seconds\r\nOver %d Tics or %.3f Seconds",
                      e.E_Cmd == kPixelPlane ? "PixelPlane" : "PixelPlaneAllOFF", name.c_str(), id,
                      static_cast<double>(e.E_LevelValue), at, tics, over);
    default:
        return std::string(kControlCommandNotFound);
    }
}

} // namespace vxo
