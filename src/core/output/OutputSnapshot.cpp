/*
 * Turns the editor's sequence into the immutable snapshot the output thread reads, and makes
 * edited copies of it. buildSnapshot walks the universe records and drops any whose channel count
 * its protocol refuses. It points each slot at an index into one shared list of channel outputs,
 * building each channel's bytes once however many slots use it. withCurves and withChannels copy a
 * snapshot and replace only the slots' curve pointers or the touched channels, so universes and
 * layout stay the same. editorChannelBytes reads one cell per slot, and cellOfPosition maps an
 * audio frame position to a cell.
 */
#include "output/OutputSnapshot.h"

#include "output/OutputBytes.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vxo {

namespace {

// Points every slot at its channel's curve table, each channel looked up once.
void applyCurves(OutputSnapshot& s, const CurveLookup& curves) {
    // Cleared first because withCurves runs this on a copy that still holds the old tables;
    // afterwards the list holds exactly the non-null tables the lookups returned.
    s.curveTables.clear();
    // One cache entry per channel index, so a channel used by many slots or universes is looked up
    // only once.
    std::vector<std::optional<ChannelCurves>> found(s.channels.size());
    for (UniversePlan& u : s.universes)
        for (SlotSource& slot : u.slots) {
            slot.curve = nullptr;
            // A slot with channel -1 or an out-of-range index keeps a null curve.
            if (slot.channel < 0 || static_cast<std::size_t>(slot.channel) >= s.channels.size())
                continue;
            auto& f = found[static_cast<std::size_t>(slot.channel)];
            if (!f) {
                const ChannelOutput& c = *s.channels[static_cast<std::size_t>(slot.channel)];
                f = curves(CurveChannel(c.curveName, c.rgb));
                // Null tables are skipped and duplicates left out, so channels that share a curve
                // keep a single reference here.
                for (const auto& t : f->tables)
                    if (t && std::find(s.curveTables.begin(), s.curveTables.end(), t) == s.curveTables.end())
                        s.curveTables.push_back(t);
            }
            slot.curve = f->tables[slot.component].get();
        }
}

// The copies of one build share its layout number; a build of its own gets a new one.
std::uint64_t newLayout() {
    // Atomic, so builds on different threads get distinct numbers; counting starts at 1, so the
    // struct's default 0 never names a build.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

std::shared_ptr<const ChannelOutput> channelOutput(const RawChan& c) {
    auto out = std::make_shared<ChannelOutput>();
    out->key = c.key;
    out->rgb = c.h_RGB != 0;
    out->grb = c.h_GRB != 0;
    out->curveName = c.h_DimmingCurve;
    out->starts = c.ChanEffects;
    const std::size_t cells = c.levels.size();
    // A single channel fills only bytes[0], while an RGB channel fills all three positions. When
    // the per-cell colours array is shorter than the levels, the channel's one colour is used for
    // the remaining cells.
    for (unsigned p = 0; p < (out->rgb ? 3u : 1u); ++p) {
        std::vector<std::uint8_t>& bytes = out->bytes[p];
        bytes.resize(cells);
        for (std::size_t i = 0; i < cells; ++i)
            bytes[i] =
                channelByte(c.levels[i], i < c.colors.size() ? c.colors[i] : c.color, out->rgb, out->grb, p);
    }
    return out;
}

std::shared_ptr<const OutputSnapshot> buildSnapshot(const MyDocument& doc, const ChannelTable& channels,
                                                    const SequenceTables& tables, const CurveLookup& curves,
                                                    std::vector<std::string>* refused) {
    auto s = std::make_shared<OutputSnapshot>();
    s->layout = newLayout();
    s->comPorts = tables.comPorts;
    s->triggers = tables.triggers;
    s->gridCode = doc.resolution();
    s->numberOfTimeCells = doc.numberOfTimeCells();
    // Needs both the validated flag and at least one record; records refused below do not change
    // it.
    s->readyForTransmission =
        doc.OutPutsValidated_ReadyForTransmission != 0 && !tables.universes.records().empty();
    s->lightsOnWhenStopped = doc.LightStatusOnForStopOrPause != 0;
    s->nic = doc.NIC;
    std::unordered_map<GuidKey, std::int32_t> indexOf;
    for (const UniverseRecord& r : tables.universes.records()) {
        UniversePlan u;
        u.universe = r.h_Universe;
        u.transport = static_cast<TransportCode>(r.h_Transport);
        u.protocol = static_cast<Protocol>(r.h_Protocol);
        u.comPort = r.h_Comport;
        u.serialNumber = r.h_FTDI_SerialNumber;
        u.multiDmx = r.h_MultiDmxGroup != 0;
        if (auto ok = checkChannelCount(u.universe, u.protocol, u.multiDmx, r.channelKeys.size()); !ok) {
            if (refused)
                refused->push_back(ok.error());
            continue;
        }
        u.slots.resize(r.channelKeys.size());
        for (std::size_t i = 0; i < r.channelKeys.size(); ++i) {
            const GuidKey key = r.channelKeys[i];
            const RawChan* ch = key ? channels.findByKey(key) : nullptr;
            // A slot whose key is zero or missing from the table keeps channel -1 and sends 0.
            if (!ch)
                continue;
            // An RGB channel fills consecutive slots with its key: red, green, blue.
            std::uint8_t component = 0;
            // Counts the directly preceding slots that hold the same key, up to 2: slots A,A,A get
            // components 0,1,2, and a fourth A would also get 2.
            if (ch->h_RGB)
                for (std::size_t k = i; k > 0 && component < 2 && r.channelKeys[k - 1] == key; --k)
                    ++component;
            // emplace inserts only the first time a key is met, so later slots in any universe
            // share that channel's index and bytes.
            auto [at, added] = indexOf.emplace(key, static_cast<std::int32_t>(s->channels.size()));
            if (added)
                s->channels.push_back(channelOutput(*ch));
            u.slots[i] = {at->second, component, nullptr};
        }
        s->universes.push_back(std::move(u));
    }
    if (curves)
        applyCurves(*s, curves);
    return s;
}

std::shared_ptr<const OutputSnapshot> withCurves(const OutputSnapshot& snapshot, const CurveLookup& curves) {
    auto s = std::make_shared<OutputSnapshot>(snapshot);
    applyCurves(*s, curves);
    return s;
}

std::shared_ptr<const OutputSnapshot> withChannels(const OutputSnapshot& snapshot,
                                                   const ChannelTable& channels, const TriggerList& triggers,
                                                   std::span<const GuidKey> keys) {
    // The listed channels with their members, as rendering a channel renders its members.
    std::unordered_set<GuidKey> wanted;
    // Walks the member lists with an explicit stack; the insert check skips repeats and cycles,
    // and key 0 is ignored.
    std::vector<GuidKey> pending(keys.begin(), keys.end());
    while (!pending.empty()) {
        const GuidKey key = pending.back();
        pending.pop_back();
        if (key == 0 || !wanted.insert(key).second)
            continue;
        if (const RawChan* c = channels.findByKey(key); c && c->hasMemberList)
            for (GuidKey m : c->members.slots())
                if (m != 0 && !wanted.contains(m))
                    pending.push_back(m);
    }
    auto s = std::make_shared<OutputSnapshot>(snapshot);
    s->triggers = triggers;
    // Only channels already in the snapshot are rebuilt; a wanted key whose channel is no longer
    // in the table keeps its old bytes.
    for (auto& out : s->channels) {
        if (!out || !wanted.contains(out->key))
            continue;
        if (const RawChan* c = channels.findByKey(out->key))
            out = channelOutput(*c);
    }
    return s;
}

void editorChannelBytes(const UniversePlan& u, const ChannelOutputs& channels, std::uint32_t cell,
                        const ByteOptions& o, std::span<std::uint8_t> out) {
    // Only slots that both exist and fit in out are computed; the rest of out is filled with zeros
    // below.
    const std::size_t n = std::min(out.size(), u.slots.size());
    for (std::size_t i = 0; i < n; ++i) {
        const SlotSource& s = u.slots[i];
        std::uint8_t v = 0;
        const ChannelOutput* ch = s.channel >= 0 && static_cast<std::size_t>(s.channel) < channels.size()
                                      ? channels[static_cast<std::size_t>(s.channel)].get()
                                      : nullptr;
        // Order of choice: zeroAll, or an RGB channel under zeroRgb, gives 0 with no curve. In a
        // test, all-on or the universe's switch gives 255; outside a test, the stored byte for the
        // cell is used. Otherwise the channel's listed test level is used, or 0 if it is not
        // listed, and the curve is then applied to whichever value was picked.
        if (ch && !o.zeroAll && !(o.zeroRgb && ch->rgb)) {
            std::uint8_t before = 0;
            if (o.test && (o.allOn || o.universeTestOn)) {
                before = 255;
            } else if (!o.test) {
                before = ch->byteAt(s.component, cell);
            } else if (o.tests) {
                if (const auto t = o.tests->find(ch->key); t != o.tests->end())
                    before = channelByte(t->second.level, t->second.color, ch->rgb, ch->grb, s.component);
            }
            v = curvedByte(before, s.curve);
        }
        out[i] = v;
    }
    std::fill(out.begin() + static_cast<long>(n), out.end(), std::uint8_t{0});
}

std::uint32_t cellOfPosition(std::uint64_t frames, std::uint16_t gridCode) {
    // Cell length in 44100 Hz frames: grid code 2 gives 2205.
    const double length = gridCode * 44100.0 / 40.0;
    // Adding L/6 moves a position into the next cell once it is within L/6 of it. With L = 2205,
    // frame 1838 (2205.5) falls in cell 1 while frame 1837 (2204.5) stays in cell 0.
    return static_cast<std::uint32_t>((static_cast<double>(frames) + length / 6.0) / length);
}

} // namespace vxo
