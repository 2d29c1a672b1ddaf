/*
 * Reads a Light-O-Rama sequence file through XmlReader into the session within one ImportWork.
 * runLor first fixes the cell length from the first timing grid, else from the asker or a 50 ms
 * default. It then walks the channel elements in order: each becomes a channel numbered by its
 * device type, its savedIndex is remembered, and its effects pass through planLorEffect and
 * clipToChannel before being placed. After rendering, each rgbChannel element whose three members
 * resolve through the savedIndex map is merged into colour effects on its first member. Each early
 * return goes through fail, finish or cancel.
 */
#include "import/LorImport.h"

#include "editor/Ranmar.h"
#include "editor/Renderer.h"
#include "import/ImportMessages.h"
#include "import/ImportText.h"
#include "import/ImportWork.h"
#include "import/LorEffects.h"
#include "kit/XmlReader.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace vxo {

namespace {

// A savedIndex outside 0 to 19999 is not remembered, so an RGB channel naming that member is not
// merged.
constexpr std::int64_t kHighestSavedIndex = 20000;
constexpr std::string_view kChannels = "/sequence/channels";

std::int64_t numberAttribute(XmlReader& xml, std::string_view name, std::int64_t otherwise) {
    return wholeNumber(xml.attribute(name).value_or("")).value_or(otherwise);
}

std::uint16_t clamp16(std::int64_t v) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF));
}

LorEffect readEffect(XmlReader& xml) {
    LorEffect e;
    e.type = xml.attribute("type").value_or("");
    e.startCentisecond = numberAttribute(xml, "startCentisecond", 0);
    e.endCentisecond = numberAttribute(xml, "endCentisecond", 0);
    // The intensity counts as given only when the attribute is present and not empty; a value that
    // is no whole number then reads as 0.
    if (const auto i = xml.attribute("intensity"); i && !i->empty())
        e.intensity = wholeNumber(*i).value_or(0);
    e.startIntensity = numberAttribute(xml, "startIntensity", 0);
    e.endIntensity = numberAttribute(xml, "endIntensity", 100);
    return e;
}

// A member's rendered level as a colour component.
std::uint32_t component(float level) {
    const float clamped = std::clamp(level, 0.0f, 100.0f);
    // The level is floored before scaling: 50.7 gives 50 * 255 / 100 = 127.
    return static_cast<std::uint32_t>(std::floor(clamped)) * 255 / 100;
}

bool mergeRgb(ImportWork& work, RawChan& red, const RawChan& green, const RawChan& blue, std::string name) {
    const std::uint32_t cells = red.cellCount;
    std::vector<std::uint32_t> colors(cells, 0);
    auto levelAt = [](const RawChan& c, std::uint32_t i) {
        return i < c.levels.size() ? c.levels[i] : 0.0f;
    };
    // Red goes in the low byte, green in the next and blue above it. All colours are taken before
    // the red member's effects are cleared below.
    for (std::uint32_t i = 0; i < cells; ++i)
        colors[i] = component(levelAt(red, i)) | component(levelAt(green, i)) << 8 |
                    component(levelAt(blue, i)) << 16;
    if (!work.clearEffects(red))
        return false;
    red.h_RGB = 1;
    red.ensureColorArray();
    constexpr std::uint32_t kLongest = std::numeric_limits<std::uint16_t>::max();
    // A run of equal colours becomes one Level 100 effect carrying the colour, at most 65535 cells
    // long so the 16-bit E_Length can hold it; black runs get no effect. Example: colours A A A 0
    // 0 B give one effect over cells 0 to 2 and one at cell 5.
    for (std::uint32_t i = 0; i < cells;) {
        std::uint32_t j = i + 1;
        while (j < cells && colors[j] == colors[i] && j - i < kLongest)
            ++j;
        if (colors[i] != 0) {
            PlannedEffect e = plannedLevel(i, j - i, 100.0f);
            e.rgb = colors[i];
            if (!work.place(red, e))
                return false;
        }
        i = j;
    }
    Renderer(work.session(), work.store()).renderChannel(red);
    red.name = std::move(name);
    return true;
}

void runLor(ImportWork& work, Ranmar& rng, const AskLorResolution& askResolution,
            const std::filesystem::path& lmsFile) {
    Session& session = work.session();
    ImportReport& report = work.report();
    XmlReader xml;
    if (xml.parseFile(lmsFile) != 0)
        return (void)work.fail(kUnableToOpenLor);

    std::optional<std::uint16_t> resolution;
    if (xml.select("/sequence/timingGrids") && xml.childCount() > 0 &&
        xml.select("/sequence/timingGrids/timingGrid[1]"))
        resolution =
            lorGridResolution(xml.attribute("type").value_or(""), xml.attribute("name").value_or(""));
    // With no asker, the import takes resolution 2 (50 ms). A nullopt from the asker means the
    // user cancelled, and cancel takes back everything done so far.
    if (!resolution)
        resolution = askResolution ? askResolution() : std::optional<std::uint16_t>(2);
    if (!resolution)
        return work.cancel();
    if (!work.setResolution(*resolution))
        return (void)work.finish();
    // Cells per second come from the document's resolution once it has been set.
    const LorCells cells = LorCells::of(session.document().resolution());

    if (!xml.select(kChannels))
        return (void)work.fail(kNotALorFile);
    // The child count only sizes the progress window; the loop below stops at the first channel
    // index that does not select.
    const std::size_t elements = xml.childCount();
    if (elements == 0)
        return (void)work.fail(kNoChannelsInLor);

    std::unordered_map<std::int64_t, GuidKey> bySavedIndex;
    std::int64_t counter = 10000;
    std::uint16_t lastControllerChannel = 0;
    std::size_t channelElements = 0;
    work.begin(elements);
    for (std::size_t i = 1;; ++i) {
        const std::string path = indexedPath(kChannels, "channel", i);
        if (!xml.select(path))
            break;
        ++channelElements;
        const std::string device = xml.attribute("deviceType").value_or("");
        ChannelSpec spec;
        // LOR units keep unit and circuit, and DMX universes take network + 1000 as the
        // controller. Other devices get controller 0, with channels numbered upward from 10000 in
        // file order.
        if (sameLetters(device, "LOR")) {
            spec.controller = clamp16(numberAttribute(xml, "unit", 0));
            spec.controllerChannel = clamp16(numberAttribute(xml, "circuit", 0));
        } else if (sameLetters(device, "DMX Universe")) {
            spec.controller = clamp16(numberAttribute(xml, "network", 0) + 1000);
            spec.controllerChannel = clamp16(numberAttribute(xml, "circuit", 0));
        } else {
            spec.controller = 0;
            spec.controllerChannel = clamp16(counter++);
        }
        lastControllerChannel = spec.controllerChannel;
        spec.name = xml.attribute("name").value_or("");
        if (spec.name.empty())
            spec.name = "Channel_" + std::to_string(spec.controllerChannel);
        // A missing or unreadable colour gives white; any bits above the low 24 are dropped.
        spec.color = colorNumber(xml.attribute("color").value_or("")).value_or(0xFFFFFF) & 0xFFFFFF;
        const std::int64_t savedIndex = numberAttribute(xml, "savedIndex", -1);
        RawChan* channel = work.addChannel(spec);
        if (!channel)
            return (void)work.finish();
        if (savedIndex >= 0 && savedIndex < kHighestSavedIndex)
            bySavedIndex[savedIndex] = channel->key;

        for (std::size_t j = 1; xml.select(indexedPath(path, "effect", j)); ++j) {
            const LorEffect effect = readEffect(xml);
            LorPlan plan = planLorEffect(effect, cells, rng, channel->cellCount);
            if (!plan.used) {
                ++report.skippedTypes[effect.type.empty() ? std::string("(no type)") : effect.type];
                continue;
            }
            if (plan.skipped)
                ++report.effectsDropped;
            if (plan.valuesClamped)
                report.approximated["intensities outside 0-100 brought inside"] += plan.valuesClamped;
            for (PlannedEffect& e : plan.effects) {
                const std::int64_t wanted = e.length;
                if (!clipToChannel(e, channel->cellCount)) {
                    ++report.effectsDropped;
                    // A dropped effect counts all its wanted cells as clipped; a kept one counts
                    // only what clipping cut off.
                    report.cellsClipped += static_cast<std::uint64_t>(std::max<std::int64_t>(wanted, 0));
                    continue;
                }
                report.cellsClipped += static_cast<std::uint64_t>(wanted - e.length);
                if (!work.place(*channel, e))
                    return (void)work.finish();
            }
        }
        // Progress moves one step per channel element, and a stop request takes back the whole
        // import.
        if (work.step(i))
            return work.cancel();
    }

    // The channels are rendered before the RGB merge, which reads its members' levels arrays.
    Renderer renderer(session, work.store());
    for (RawChan* c : work.channelsMade())
        if (c->active)
            renderer.renderChannel(*c);

    // Each channel joins at most one RGB channel: a member named twice would switch the merged
    // channel off.
    std::unordered_set<GuidKey> merged;
    const std::size_t channelsMade = work.channelsMade().size();
    for (std::size_t i = 1; i <= channelsMade; ++i) {
        const std::string path = indexedPath(kChannels, "rgbChannel", i);
        if (!xml.select(path))
            break;
        std::string name = xml.attribute("name").value_or("");
        RawChan* members[3] = {};
        bool usable = true;
        for (std::size_t m = 0; m < 3 && usable; ++m) {
            usable = xml.select(indexedPath(path + "/channels", "channel", m + 1));
            if (!usable)
                break;
            const auto it = bySavedIndex.find(numberAttribute(xml, "savedIndex", -1));
            members[m] = it == bySavedIndex.end() ? nullptr : session.channels().findByKey(it->second);
            usable = members[m] != nullptr && !merged.contains(members[m]->key);
        }
        // An element is merged only when all three members resolved, none was merged before, and
        // no two are the same channel.
        if (!usable || members[0] == members[1] || members[0] == members[2] || members[1] == members[2])
            continue;
        // An unnamed element takes the controller channel of the last channel element read.
        if (name.empty())
            name = "RGB_Channel_" + std::to_string(lastControllerChannel);
        if (!mergeRgb(work, *members[0], *members[1], *members[2], std::move(name)))
            return (void)work.finish();
        for (RawChan* m : members)
            merged.insert(m->key);
        // The second and third members stay in the sequence but are switched off and renamed,
        // while the first carries the merged colour.
        for (RawChan* m : {members[1], members[2]}) {
            m->active = 0;
            m->name = std::string(kDeletedMemberName);
        }
        ++report.rgbChannelsMade;
        session.flags().modified = true;
        session.flags().channelsChanged = true;
    }

    session.flags().modified = true;
    report.completed = true;
    if (!work.finish()) {
        report.completed = false;
        return;
    }
    // Grouping and the summary happen only after a committed import.
    work.groupChannelsMade("LOR Import");
    work.say(std::string(kConvertedBefore) + std::to_string(channelElements) + std::string(kConvertedAfter));
}

} // namespace

ImportReport importLor(Session& session, EffectStore& store, Progress& progress, Ranmar& rng,
                       const AskLorResolution& askResolution, const std::filesystem::path& lmsFile) {
    ImportReport report;
    report.kind = "lor";
    report.file = lmsFile.string();
    {
        ImportWork work(session, store, progress, report);
        runLor(work, rng, askResolution, lmsFile);
    }
    return report;
}

} // namespace vxo
