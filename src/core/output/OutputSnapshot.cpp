#include "output/OutputSnapshot.h"

#include "output/OutputBytes.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vxo {

namespace {

// Points every slot at its channel's curve table, each channel looked up once.
void applyCurves(OutputSnapshot& s, const CurveLookup& curves) {
    s.curveTables.clear();
    std::map<const RawChan*, ChannelCurves> found;
    for (UniversePlan& u : s.universes)
        for (SlotSource& slot : u.slots) {
            slot.curve = nullptr;
            if (!slot.channel)
                continue;
            auto it = found.find(slot.channel);
            if (it == found.end()) {
                it = found.emplace(slot.channel, curves(*slot.channel)).first;
                for (const auto& t : it->second.tables)
                    if (t && std::find(s.curveTables.begin(), s.curveTables.end(), t) == s.curveTables.end())
                        s.curveTables.push_back(t);
            }
            slot.curve = it->second.tables[slot.component].get();
        }
}

} // namespace

std::shared_ptr<const OutputSnapshot> buildSnapshot(const MyDocument& doc, const ChannelTable& channels,
                                                    const SequenceTables& tables, const CurveLookup& curves,
                                                    std::vector<std::string>* refused) {
    auto s = std::make_shared<OutputSnapshot>();
    s->comPorts = tables.comPorts;
    s->triggers = tables.triggers;
    s->gridCode = doc.resolution();
    s->numberOfTimeCells = doc.numberOfTimeCells();
    s->readyForTransmission = doc.OutPutsValidated_ReadyForTransmission != 0 && !tables.universes.records().empty();
    s->lightsOnWhenStopped = doc.LightStatusOnForStopOrPause != 0;
    s->nic = doc.NIC;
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
            if (!ch)
                continue;
            // An RGB channel fills consecutive slots with its key: red, green, blue.
            std::uint8_t component = 0;
            if (ch->h_RGB)
                for (std::size_t k = i; k > 0 && component < 2 && r.channelKeys[k - 1] == key; --k)
                    ++component;
            u.slots[i] = {ch, component, nullptr};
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

void editorChannelBytes(const UniversePlan& u, std::uint32_t cell, const ByteOptions& o, std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), u.slots.size());
    for (std::size_t i = 0; i < n; ++i) {
        const SlotSource& s = u.slots[i];
        std::uint8_t v = 0;
        if (s.channel && !o.zeroAll && !(o.zeroRgb && s.channel->h_RGB)) {
            const RawChan& ch = *s.channel;
            const bool on = o.test && (o.allOn || o.universeTestOn);
            float level = 0.0f;
            std::uint32_t colour = cell < ch.colors.size() ? ch.colors[cell] : ch.color;
            if (!o.test) {
                if (cell < ch.levels.size())
                    level = ch.levels[cell];
            } else if (o.tests) {
                if (const auto t = o.tests->find(ch.key); t != o.tests->end()) {
                    level = t->second.level;
                    colour = t->second.color;
                }
            }
            v = curvedByte(on ? 255 : channelByte(level, colour, ch.h_RGB != 0, ch.h_GRB != 0, s.component), s.curve);
        }
        out[i] = v;
    }
    std::fill(out.begin() + static_cast<long>(n), out.end(), std::uint8_t{0});
}

std::uint32_t cellOfPosition(std::uint64_t frames, std::uint16_t gridCode) {
    const double length = gridCode * 44100.0 / 40.0;
    return static_cast<std::uint32_t>((static_cast<double>(frames) + length / 6.0) / length);
}

} // namespace vxo
