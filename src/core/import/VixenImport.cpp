/*
 * Reads a Vixen program file into the session within one ImportWork. runVixen takes the show
 * length and the event period, whose value of 25, 50 or 100 ms sets the cell length. Channels come
 * from the file's Channel elements, else from a chosen profile, else one for every tick count of
 * bytes in the event data. The Base64 event values are split into equal blocks, one per channel
 * made, in order. vixenTicksToEffects turns each block into level and ramp effects, and the ramps
 * are measured against the original values. Each early return goes through fail, finish or cancel.
 */
#include "import/VixenImport.h"

#include "editor/Renderer.h"
#include "import/Base64.h"
#include "import/ImportMessages.h"
#include "import/ImportText.h"
#include "import/ImportWork.h"
#include "import/VixenTicks.h"
#include "kit/XmlReader.h"
#include "session/Session.h"
#include "support/FileChooser.h"

#include <algorithm>
#include <cmath>

namespace vxo {

namespace {

// 0xAARRGGBB as Vixen writes it, to this program's 0x00BBGGRR.
std::uint32_t vixenColor(std::uint32_t argb) {
    // Example: 0xFF112233 gives 0x00332211; the alpha byte is dropped.
    const std::uint32_t r = (argb >> 16) & 0xFF;
    const std::uint32_t g = (argb >> 8) & 0xFF;
    const std::uint32_t b = argb & 0xFF;
    return r | g << 8 | b << 16;
}

// The length in milliseconds: Time, else TimeInSeconds; 0 counts as missing.
std::optional<std::int64_t> lengthMs(XmlReader& xml) {
    // Time is read as milliseconds and TimeInSeconds is multiplied by 1000 ("12.5" gives 12500),
    // both truncated. The upper bounds keep the casts in range.
    if (const auto t = xml.textAt("/Program/Time"))
        if (const auto ms = decimalNumber(*t); ms && *ms >= 1 && *ms < 1e15)
            return static_cast<std::int64_t>(*ms);
    if (const auto t = xml.textAt("/Program/TimeInSeconds"))
        if (const auto s = decimalNumber(*t); s && *s * 1000 >= 1 && *s < 1e12)
            return static_cast<std::int64_t>(*s * 1000);
    return std::nullopt;
}

// Makes the channels of the Channel elements under base (a sequence's or a profile's).
// False when the import ends (told, or cancelled).
bool makeChannels(ImportWork& work, XmlReader& xml, const std::string& base, std::size_t count) {
    // Progress moves one step per Channel element. Every false return has already failed, finished
    // or cancelled the work, so the caller only returns.
    work.begin(count);
    for (std::size_t i = 1; i <= count; ++i) {
        if (!xml.select(indexedPath(base, "Channel", i)))
            return work.fail(kChannelIndexPath);
        const std::int64_t output = wholeNumber(xml.attribute("output").value_or("")).value_or(0);
        ChannelSpec spec;
        spec.controller = 0;
        // The controller channel is output + 1, held to 0-65535: output 0 gives channel 1.
        spec.controllerChannel = static_cast<std::uint16_t>(std::clamp<std::int64_t>(output + 1, 0, 0xFFFF));
        // A missing colour reads as opaque white.
        spec.color = vixenColor(colorNumber(xml.attribute("color").value_or("")).value_or(0xFFFFFFFF));
        spec.name = xml.attribute("name").value_or("");
        if (spec.name.empty())
            spec.name = xml.text();
        if (spec.name.empty())
            spec.name = "Channel_" + std::to_string(output + 1);
        if (!work.addChannel(spec)) {
            work.finish();
            return false;
        }
        if (work.step(i)) {
            work.cancel();
            return false;
        }
    }
    return true;
}

// Made means channels were made. Empty means no file was chosen or the profile has no channels, so
// the event data decides the count. Ended means the work was failed, finished or cancelled.
enum class ProfileResult { Made, Empty, Ended };

ProfileResult channelsFromProfile(ImportWork& work, FileChooser& files,
                                  const std::filesystem::path& vixFile) {
    work.say(kSelectProfile);
    FileRequest request;
    request.filter = std::string(kVixenProfileFilter);
    request.startFolder = vixFile.parent_path();
    const auto chosen = files.choose(request);
    if (!chosen)
        return ProfileResult::Empty;
    XmlReader profile;
    // The comma operator tells the failure and then returns Ended.
    if (profile.parseFile(*chosen) != 0)
        return work.fail(kUnableToOpenProfile), ProfileResult::Ended;
    if (!profile.select("/Profile"))
        return work.fail(kNotAProfile), ProfileResult::Ended;
    if (!profile.select("/Profile/ChannelObjects"))
        return work.fail(kErrorSettingChannels), ProfileResult::Ended;
    const std::size_t count = profile.childCount();
    if (count == 0) {
        work.say(kNoChannelsInProfile);
        return ProfileResult::Empty;
    }
    return makeChannels(work, profile, "/Profile/ChannelObjects", count) ? ProfileResult::Made
                                                                         : ProfileResult::Ended;
}

void runVixen(ImportWork& work, FileChooser& profiles, const std::filesystem::path& vixFile) {
    Session& session = work.session();
    ImportReport& report = work.report();

    XmlReader xml;
    if (xml.parseFile(vixFile) != 0)
        return (void)work.fail(kUnableToOpenVix);
    if (!xml.select("/Program"))
        return (void)work.fail(kNotAVixFile);
    const auto length = lengthMs(xml);
    if (!length)
        return (void)work.fail(kTotalTimeMissing);
    const std::int64_t tick =
        wholeNumber(xml.textAt("/Program/EventPeriodInMilliseconds").value_or("")).value_or(0);
    // Only periods of 25, 50 or 100 ms are taken; the period in 25 ms units becomes the
    // resolution.
    if (tick != 25 && tick != 50 && tick != 100)
        return (void)work.fail(kVixResolution);
    if (!work.setResolution(static_cast<std::uint16_t>(tick / 25)))
        return (void)work.finish();
    // The tick count is rounded up: 1010 ms at 50 ms is 20 ticks with 10 ms left, so 21, with a
    // message.
    std::int64_t ticks = *length / tick;
    if (*length % tick != 0) {
        work.say(kVixTicNotExact);
        ++ticks;
    }

    if (!xml.select("/Program/Channels"))
        return (void)work.fail(kErrorSettingChannels);
    bool fromData = false;
    if (const std::size_t count = xml.childCount(); count > 0) {
        if (!makeChannels(work, xml, "/Program/Channels", count))
            return;
    } else {
        switch (channelsFromProfile(work, profiles, vixFile)) {
        case ProfileResult::Ended:
            return;
        case ProfileResult::Empty:
            work.say(kChannelsFromCount);
            fromData = true;
            break;
        case ProfileResult::Made:
            break;
        }
    }

    const auto values = xml.textAt("/Program/EventValues");
    if (!values)
        return (void)work.fail(kEventValuesPath);
    const Base64Result data = decodeBase64(*values);
    if (data.ignored)
        report.approximated["characters of the event values that are no Base64"] += data.ignored;
    if (fromData) {
        // With no channel list, each tick count of bytes makes one channel, numbered from 0: 2100
        // bytes over 21 ticks give 100 channels. The tick count is at least 1 because the length
        // is.
        const std::uint64_t count = data.bytes.size() / static_cast<std::uint64_t>(ticks);
        work.begin(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            ChannelSpec spec;
            spec.controllerChannel = static_cast<std::uint16_t>(std::min<std::uint64_t>(i, 0xFFFF));
            spec.name = "Channel_" + std::to_string(i);
            if (!work.addChannel(spec))
                return (void)work.finish();
            if (work.step(i + 1))
                return work.cancel();
        }
    }
    // The blocks belong to the channels this import made, in order: a master lighting channel
    // the new sequence already held takes none.
    const std::vector<RawChan*> made = work.channelsMade();
    if (made.empty())
        return (void)work.fail(kNoChannelsForData);

    // Each channel made takes an equal block of the data, in order, and bytes past made.size() *
    // perChannel are not read. Only the first used values of a block become effects, and used is
    // at most the document's cell count.
    const std::size_t perChannel = data.bytes.size() / made.size();
    const std::size_t used = std::min<std::size_t>(perChannel, session.document().numberOfTimeCells());
    work.begin(made.size());
    std::vector<float> wanted;
    for (std::size_t r = 0; r < made.size(); ++r) {
        const std::span<const std::uint8_t> block(data.bytes.data() + r * perChannel, perChannel);
        // Non-zero values past the used part count as clipped cells: a 21-value block in 20 cells
        // with a lit last value adds 1.
        report.cellsClipped +=
            static_cast<std::uint64_t>(std::count_if(block.begin() + static_cast<std::ptrdiff_t>(used),
                                                     block.end(), [](std::uint8_t v) { return v != 0; }));
        const auto ticksUsed = block.first(used);
        for (const PlannedEffect& e : vixenTicksToEffects(ticksUsed)) {
            // A ramp stands in for a run of values, so the cells where its rendered level misses
            // Vixen's by more than half a percent are counted.
            if (e.cmd != kLevel) {
                ++report.approximated[e.cmd == kRampUp ? "rising runs turned into a Ramp_Up"
                                                       : "falling runs turned into a Ramp_Down"];
                wanted.clear();
                for (std::int64_t c = e.cell; c < e.cell + e.length; ++c)
                    wanted.push_back(vixenPercent(ticksUsed[static_cast<std::size_t>(c)]));
                if (const auto off = cellsOffBy(e, wanted))
                    report.approximated["cells a ramp gives another level than Vixen"] += off;
            }
            if (!work.place(*made[r], e))
                return (void)work.finish();
        }
        if (work.step(r + 1))
            return work.cancel();
    }

    Renderer renderer(session, work.store());
    for (RawChan* c : made)
        renderer.renderChannel(*c);
    report.completed = true;
    if (!work.finish()) {
        report.completed = false;
        return;
    }
    // Only a committed import groups its channels and reports how many were made.
    work.groupChannelsMade("Vixen Import");
    work.say(std::string(kConvertedBefore) + std::to_string(made.size()) + std::string(kConvertedAfter));
}

} // namespace

ImportReport importVixen(Session& session, EffectStore& store, Progress& progress, FileChooser& profiles,
                         const std::filesystem::path& vixFile) {
    ImportReport report;
    report.kind = "vixen";
    report.file = vixFile.string();
    {
        // The block ends the work, with any rollback its destructor does, before the report is
        // returned.
        ImportWork work(session, store, progress, report);
        runVixen(work, profiles, vixFile);
    }
    return report;
}

} // namespace vxo
