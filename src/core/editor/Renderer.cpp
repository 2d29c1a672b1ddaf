#include "editor/Renderer.h"

#include "model/ChannelTable.h"
#include "store/LongestEffect.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "store/RecordTypes.h"
#include "support/Bytes.h"
#include "support/Progress.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vxo {

namespace {

// E is a whole record or the few fields of it that painting reads.
template <typename E>
void writeLevelsOf(std::span<float> levels, const E& e, std::uint32_t start, std::uint32_t endCell) {
    const std::uint32_t end = std::min<std::uint64_t>(endCell, levels.size());
    const std::uint32_t length = e.E_Length;
    // The cells the effect covers before the end, counted once so the loops stay plain.
    const std::uint32_t n = start < end ? std::min(length, end - start) : 0;
    float* out = levels.data() + (n > 0 ? start : 0);
    auto each = [&](auto&& valueOf) {
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] = valueOf(i);
    };
    const float s = e.E_StartValue;
    const float en = e.E_EndValue;
    switch (e.E_Cmd) {
    case kRampUp:
        if (length == 1) {
            each([&](std::uint32_t) { return en; });
        } else {
            const float step = (en - s) / static_cast<float>(length - 1);
            each([&](std::uint32_t i) {
                float v = s + step * static_cast<float>(i);
                if (v == 0.0f)
                    v = 1.0f;
                return v > en ? en : v;
            });
        }
        break;
    case kRampDown:
        if (length == 1) {
            each([&](std::uint32_t) { return en > 0.0f ? en : 1.0f; });
        } else {
            const float step = (s - en) / static_cast<float>(length - 1);
            each([&](std::uint32_t i) {
                const float v = s - step * static_cast<float>(i);
                return v <= 0.0f ? 1.0f : v;
            });
        }
        break;
    case kLevel:
        each([&](std::uint32_t) { return e.E_LevelValue; });
        break;
    case kPixelPlane:
    case kPixelPlaneAllOff:
        each([](std::uint32_t) { return 100.0f; });
        break;
    default:
        break; // Specific and unknown kinds write nothing
    }
}

} // namespace

void writeLevels(std::span<float> levels, const EffectData& e, std::uint32_t start, std::uint32_t endCell) {
    writeLevelsOf(levels, e, start, endCell);
}

std::uint32_t gradientColor(std::uint32_t startColor, std::uint32_t endColor, std::uint32_t i,
                            std::uint32_t length) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((startColor >> shift) & 0xFF);
        const int b = static_cast<int>((endColor >> shift) & 0xFF);
        int c = a;
        if (a != b && length > 0) {
            const float v = static_cast<float>(a) +
                            static_cast<float>(b - a) * static_cast<float>(i) / static_cast<float>(length);
            c = std::clamp(static_cast<int>(v), 0, 255);
        }
        out |= static_cast<std::uint32_t>(c) << shift;
    }
    return out;
}

namespace {

// A segment parent's members, theirs in turn, each once.
template <typename F> void forEachSegmentMember(ChannelTable& channels, const RawChan& c, F&& f) {
    if (c.h_SegmentChannel != 0 && c.hasMemberList)
        channels.forEachMemberRecursive(c, std::forward<F>(f));
}

template <typename E> void paintCells(RawChan& c, std::uint32_t cell, const E& e, std::uint32_t cells) {
    if (!c.colors.empty()) {
        const std::uint32_t limit = std::min<std::uint64_t>(c.cellCount, c.colors.size());
        const std::uint32_t length = e.E_Length;
        const std::uint32_t n = cell < limit ? std::min(length, limit - cell) : 0;
        std::uint32_t* out = c.colors.data() + (n > 0 ? cell : 0);
        if (e.E_TotalRgbTime != 0) {
            for (std::uint32_t i = 0; i < n; ++i)
                out[i] = gradientColor(e.E_OCcolorStart, e.E_OCcolorEnd, i, length);
        } else if (e.E_Cmd == kRampUp || e.E_Cmd == kRampDown || e.E_Cmd == kLevel) {
            std::fill_n(out, n, e.E_RGBcolor);
        }
    }
    if (cell < cells)
        writeLevelsOf(c.levels, e, cell, cells);
}

// The fields of a record that painting reads, for walks that hold many records at once.
// No initialisers: arrays of them are made without clearing, and every field is set on read.
struct PaintFields {
    std::uint16_t E_Cmd;
    std::uint16_t E_Length;
    float E_StartValue;
    float E_EndValue;
    float E_LevelValue;
    std::uint32_t E_RGBcolor;
    std::uint32_t E_OCcolorStart;
    std::uint32_t E_OCcolorEnd;
    bool E_TotalRgbTime; // only ever read as a flag
};

PaintFields paintFieldsOf(const std::uint8_t* rec) {
    struct Offsets {
        std::size_t cmd, length, start, end, level, rgb, ocStart, ocEnd, totalRgb;
    };
    static const Offsets o = [] {
        const RecordType& t = recordType(RecordKind::Effect);
        const auto at = [&](std::string_view name) { return std::size_t{findField(t, name)->offset}; };
        return Offsets{at("E_Cmd"),      at("E_Length"),       at("E_StartValue"),
                       at("E_EndValue"), at("E_LevelValue"),   at("E_RGBcolor"),
                       at("E_OCcolorStart"), at("E_OCcolorEnd"), at("E_TotalRgbTime")};
    }();
    PaintFields f;
    f.E_Cmd = loadLE<std::uint16_t>(rec + o.cmd);
    f.E_Length = loadLE<std::uint16_t>(rec + o.length);
    f.E_StartValue = loadLE<float>(rec + o.start);
    f.E_EndValue = loadLE<float>(rec + o.end);
    f.E_LevelValue = loadLE<float>(rec + o.level);
    f.E_RGBcolor = loadLE<std::uint32_t>(rec + o.rgb);
    f.E_OCcolorStart = loadLE<std::uint32_t>(rec + o.ocStart);
    f.E_OCcolorEnd = loadLE<std::uint32_t>(rec + o.ocEnd);
    f.E_TotalRgbTime = loadLE<std::uint32_t>(rec + o.totalRgb) != 0;
    return f;
}

// The kinds whose levels writeLevelsOf writes, and the effects whose colours paintCells writes.
bool writesLevels(std::uint16_t cmd) {
    return cmd == kRampUp || cmd == kRampDown || cmd == kLevel || cmd == kPixelPlane || cmd == kPixelPlaneAllOff;
}
bool writesColors(const PaintFields& f) {
    return f.E_TotalRgbTime || f.E_Cmd == kRampUp || f.E_Cmd == kRampDown || f.E_Cmd == kLevel;
}

// Blanks [from, to) when it is not empty.
template <typename T> void blankGap(std::vector<T>& cells, std::size_t from, std::size_t to, T blank) {
    if (from < to)
        std::fill(cells.begin() + static_cast<std::ptrdiff_t>(from), cells.begin() + static_cast<std::ptrdiff_t>(to),
                  blank);
}

// Lighting and special channels have their own rules; pixel planes are filled from files.
bool paintsOwnEffects(const RawChan& c) {
    return c.h_LightingSegment != 0 || c.h_SpecialChannel == 0 || c.h_SegmentChannel != 0;
}

} // namespace

Renderer::Renderer(Session& session, EffectStore& store) : m_session(session), m_store(store) {}

bool Renderer::fetch(RawChan& channel, std::uint32_t cell, GuidKey key, EffectData& out) {
    const int r = m_store.readEffect(key, out);
    if (r == kStoreOk)
        return true;
    // Only a record the store says is gone is dropped; a failing read keeps the key.
    if (r == kStoreNotFound)
        channel.ChanEffects.set(cell, 0);
    return false;
}

void Renderer::paintEffect(RawChan& c, std::uint32_t cell, const EffectData& e) {
    paintCells(c, cell, e, m_session.document().numberOfTimeCells());
}

void Renderer::renderOwnCells(RawChan& c) {
    if (c.h_LightingSegment != 0) {
        renderLighting(c);
        return;
    }
    if (c.h_SpecialChannel != 0 && c.h_SegmentChannel == 0)
        return; // special channels carry no levels of their own
    std::fill(c.levels.begin(), c.levels.end(), 0.0f);
    std::fill(c.colors.begin(), c.colors.end(), 0u);
    EffectStore::ReadScope reading(m_store);
    EffectData e;
    // Walking upwards, each effect overwrites its cells: where effects overlap the later one wins.
    std::vector<CellKeys::Entry> entries;
    entries.reserve(c.ChanEffects.count());
    c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) { entries.push_back({cell, key}); });
    for (const auto& entry : entries)
        if (fetch(c, entry.cell, entry.key, e))
            paintEffect(c, entry.cell, e);
}

void Renderer::renderMembers(RawChan& c) {
    forEachSegmentMember(m_session.channels(), c, [&](RawChan& m) { renderOwnCells(m); });
}

void Renderer::renderChannel(RawChan& c) {
    renderOwnCells(c);
    if (c.pixelPlane)
        renderPixelPlane(c);
    else
        renderMembers(c);
}

void Renderer::renderCell(RawChan& c, std::uint32_t cell) {
    {
        EffectData e;
        const GuidKey key = c.ChanEffects.at(cell);
        if (key != 0 && fetch(c, cell, key, e))
            paintEffect(c, cell, e);
    }
    forEachSegmentMember(m_session.channels(), c, [&](RawChan& m) {
        EffectData e;
        const GuidKey key = m.ChanEffects.at(cell);
        if (key != 0 && fetch(m, cell, key, e))
            paintEffect(m, cell, e);
    });
}

void Renderer::renderLighting(RawChan& c) {
    std::fill(c.levels.begin(), c.levels.end(), -1.0f);
    EffectStore::ReadScope reading(m_store);
    EffectData e;
    std::vector<CellKeys::Entry> entries;
    c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) { entries.push_back({cell, key}); });
    const std::uint32_t cells = m_session.document().numberOfTimeCells();
    for (const auto& entry : entries)
        if (fetch(c, entry.cell, entry.key, e) && entry.cell < cells)
            writeLevels(c.levels, e, entry.cell, cells);
}

namespace {

// A pixel-plane effect file must be a bare name inside NutCracker: a folder part or ".." is refused.
bool isBareFileName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

// 0xRRGGBB as written in effect files, to the channels' 0x00BBGGRR.
std::uint32_t swapRedBlue(std::uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0x00FF00) | ((c >> 16) & 0xFF);
}

float fadeLevel(const EffectData& e, std::uint32_t j) {
    float level = 100.0f;
    const std::uint32_t length = e.E_Length;
    if (const std::uint32_t in = e.E_StartPixelPlaneRUIntensityLength; in > 0 && j < in) {
        const float start = e.E_StartPixelPlaneRUIntensity;
        level = std::min(100.0f, start + (100.0f - start) / static_cast<float>(in) * static_cast<float>(j));
    }
    if (const std::uint32_t out = e.E_EndPixelPlaneRUIntensityLength; out > 0 && j + out >= length) {
        // Falls from 100 the way the fade-in rises from its start value: its first cell is 100.
        const std::uint32_t k = j + out - length;
        const float step = (100.0f - e.E_EndPixelPlaneRUIntensity) / static_cast<float>(out);
        level = std::min(level, std::max(0.0f, 100.0f - step * static_cast<float>(k)));
    }
    return level;
}

} // namespace

void Renderer::renderPixelPlane(RawChan& plane) {
    std::vector<CellKeys::Entry> starts;
    plane.ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) { starts.push_back({cell, key}); });
    const std::filesystem::path folder = m_session.homeSubfolder("NutCracker");
    EffectData e;
    for (const auto& s : starts) {
        if (!fetch(plane, s.cell, s.key, e))
            continue;
        if (e.E_Cmd != kPixelPlane)
            continue;
        const std::string name = e.name();
        const std::filesystem::path file = folder / name;
        std::ifstream in;
        if (isBareFileName(name))
            in.open(file);
        if (!in.is_open()) {
            char text[1200];
            std::snprintf(text, sizeof text, "Failed to Open PixelPlane Effect File %s",
                          file.string().c_str());
            m_session.prompts().message(text);
            continue;
        }
        const std::uint32_t extend = e.E_PixelPlaneExtend == 0 ? 1 : e.E_PixelPlaneExtend;
        std::string line;
        std::size_t member = 0;
        while (std::getline(in, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            RawChan* m = m_session.channels().nthMember(plane, ++member);
            if (!m)
                break;
            std::istringstream numbers(line);
            std::uint64_t value = 0;
            std::uint32_t j = 0;
            const std::uint32_t limit = m->cellCount;
            while (j < e.E_Length && numbers >> value) {
                const std::uint32_t color = swapRedBlue(static_cast<std::uint32_t>(value & 0xFFFFFF));
                for (std::uint32_t x = 0; x < extend && j < e.E_Length; ++x, ++j) {
                    const std::uint64_t cell = std::uint64_t{s.cell} + j;
                    if (cell >= limit)
                        continue;
                    const float level = value == 0 ? 0.0f : fadeLevel(e, j);
                    if (cell < m->levels.size())
                        m->levels[cell] = level;
                    if (cell < m->colors.size())
                        m->colors[cell] = value == 0 ? 0u : color;
                }
            }
        }
    }
}

bool Renderer::renderChannelsOnly(std::span<RawChan* const> list, Progress& progress) {
    // One slot per effect start, channel after channel, each channel's starts in cell order.
    std::vector<std::size_t> firstSlot(list.size() + 1, 0);
    std::size_t slots = 0;
    for (std::size_t j = 0; j < list.size(); ++j) {
        firstSlot[j] = slots;
        if (paintsOwnEffects(*list[j]))
            slots += list[j]->ChanEffects.count();
    }
    firstSlot[list.size()] = slots;
    std::vector<EffectStore::WantedKey> wanted;
    wanted.reserve(slots);
    for (std::size_t j = 0; j < list.size(); ++j)
        if (paintsOwnEffects(*list[j]))
            list[j]->ChanEffects.forEach([&](std::uint32_t, GuidKey key) {
                wanted.push_back({key, static_cast<std::uint32_t>(wanted.size())});
            });
    EffectStore::sortByKey(wanted);

    enum : std::uint8_t { kUnread, kFound, kMissing };
    // Written before read: only found slots are painted.
    const auto fields = std::make_unique_for_overwrite<PaintFields[]>(slots);
    std::vector<std::uint8_t> state(slots, kUnread);
    constexpr std::size_t kStepEvery = 1 << 16;
    const int rc = m_store.readEffectsInOrder(wanted, [&](std::size_t i, const std::uint8_t* rec) {
        const std::uint32_t slot = wanted[i].tag;
        if (rec)
            fields[slot] = paintFieldsOf(rec);
        state[slot] = rec ? kFound : kMissing;
        if (i % kStepEvery == 0)
            progress.step(list.size() * i / slots);
    });
    if (rc != kStoreOk && slots > 0) {
        // Half a render must not pass for a whole one: leave everything as it was.
        m_session.prompts().message(kLevelsNotRebuilt);
        return false;
    }
    wanted = {};

    const std::uint32_t cells = m_session.document().numberOfTimeCells();
    std::vector<std::uint32_t> gone;
    for (std::size_t j = 0; j < list.size(); ++j) {
        RawChan& c = *list[j];
        if (!paintsOwnEffects(c))
            continue;
        const bool lighting = c.h_LightingSegment != 0;
        const float blank = lighting ? -1.0f : 0.0f;
        // Cells no effect writes are blanked on the way, rather than blanking all first.
        std::size_t levelsDone = 0;
        std::size_t colorsDone = 0;
        gone.clear();
        // Upwards in cell order, so where effects overlap the later one wins.
        for (std::size_t q = 0, n = firstSlot[j + 1] - firstSlot[j]; q < n; ++q) {
            const std::size_t slot = firstSlot[j] + q;
            const std::uint32_t cell = c.ChanEffects.entry(q).cell;
            if (state[slot] == kMissing)
                gone.push_back(cell);
            if (state[slot] != kFound)
                continue;
            const PaintFields& f = fields[slot];
            const std::size_t end = std::size_t{cell} + f.E_Length;
            if (cell < cells && writesLevels(f.E_Cmd)) {
                const std::size_t to = std::min<std::size_t>({end, cells, c.levels.size()});
                if (to > cell) {
                    blankGap(c.levels, levelsDone, cell, blank);
                    levelsDone = std::max(levelsDone, to);
                }
            }
            if (!lighting && !c.colors.empty() && writesColors(f)) {
                const std::size_t to = std::min<std::size_t>({end, c.cellCount, c.colors.size()});
                if (to > cell) {
                    blankGap(c.colors, colorsDone, cell, 0u);
                    colorsDone = std::max(colorsDone, to);
                }
            }
            if (!lighting)
                paintCells(c, cell, f, cells);
            else if (cell < cells)
                writeLevelsOf(c.levels, f, cell, cells);
        }
        blankGap(c.levels, levelsDone, c.levels.size(), blank);
        if (!lighting)
            blankGap(c.colors, colorsDone, c.colors.size(), 0u);
        // Only keys the store definitely does not hold are dropped.
        for (std::uint32_t cell : gone)
            c.ChanEffects.set(cell, 0);
    }
    return true;
}

bool Renderer::rebuildAll(RebuildFor what, Progress& progress) {
    ChannelTable& channels = m_session.channels();
    std::unordered_set<GuidKey> routed;
    std::unordered_set<std::uint32_t> universes;
    for (const auto& u : m_session.tables().universes.records()) {
        universes.insert(u.h_Universe);
        for (GuidKey k : u.channelKeys)
            if (k != 0)
                routed.insert(k);
    }
    // A member of several parents (or a wanted channel that is also a member) is rendered once.
    std::unordered_set<GuidKey> rendered;
    rendered.reserve(channels.size());
    std::vector<RawChan*> list;
    auto renderOnce = [&](RawChan& c) {
        if (rendered.insert(c.key).second)
            list.push_back(&c);
    };
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& c = channels[i];
        if (!c.active || c.pixelPlane)
            continue;
        const bool wanted =
            what == RebuildFor::Output
                ? routed.contains(c.key) || universes.contains(c.controller) || c.h_LightingSegment != 0
                : c.h_PreviewDisplayNumber != 0;
        if (!wanted)
            continue;
        renderOnce(c);
        forEachSegmentMember(channels, c, renderOnce);
    }
    progress.begin("Channel Count", channels.size());
    const bool complete = renderChannelsOnly(list, progress);
    if (complete)
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (channels[i].active && channels[i].pixelPlane)
                renderPixelPlane(channels[i]);
    progress.step(channels.size());
    progress.end();
    return complete;
}

std::vector<Covering> Renderer::effectsOverlapping(const RawChan& c, std::uint32_t first,
                                                   std::uint32_t last) {
    EffectStore::ReadScope reading(m_store);
    EffectData e;
    return vxo::effectsOverlapping(c, first, last,
                                   [&](std::uint32_t, GuidKey key) -> std::optional<std::uint32_t> {
                                       if (m_store.readEffect(key, e) != kStoreOk)
                                           return std::nullopt;
                                       return e.E_Length;
                                   },
                                   longestEffectSeen(m_store));
}

std::optional<Covering> Renderer::effectCovering(const RawChan& c, std::uint32_t cell) {
    auto spans = effectsOverlapping(c, cell, cell);
    if (spans.empty())
        return std::nullopt;
    return spans.back();
}

void Renderer::renderWhole(std::span<RawChan* const> channels) {
    std::unordered_set<GuidKey> seen;
    std::vector<RawChan*> list;
    std::vector<RawChan*> planes;
    auto once = [&](RawChan& c) {
        if (seen.insert(c.key).second)
            list.push_back(&c);
    };
    for (RawChan* c : channels) {
        if (!c)
            continue;
        once(*c);
        if (c->pixelPlane)
            planes.push_back(c);
        if (c->hasMemberList)
            m_session.channels().forEachMemberRecursive(*c, once);
    }
    NoProgress quiet;
    if (!renderChannelsOnly(list, quiet))
        return;
    for (RawChan* plane : planes)
        renderPixelPlane(*plane);
}

} // namespace vxo
