/*
 * Builds the rows of the universe grid from the channel table. It collects the distinct universe
 * numbers the channels name, keeping only the lowest ones up to the table limit. It then tallies
 * which output channel numbers each kept universe's channels occupy and turns each tally into a
 * row with its span and problem flags. Rows without a problem are filled from the matching
 * universe record or set up as the control universe; the rest keep their defaults. scanUniverses
 * drives the order: occupy for every channel first, then rowOf and recordOf once per universe.
 */
#include "output/UniverseRows.h"

#include "model/ChannelTable.h"
#include "model/OutputTables.h"
#include "output/OutputCodes.h"

#include <algorithm>
#include <map>
#include <set>

namespace vxo {

namespace {

// What the channels of one universe occupy.
struct Usage {
    // How often each number is used, saturating at 2: only "unused", "once" and "more" matter.
    std::vector<std::uint8_t> uses = std::vector<std::uint8_t>(UniverseRow::kMaxChannelNumber + 1, 0);
    bool pastTracking = false; // a channel reaches past the last tracked number
    bool pastDmx = false;      // a channel reaches past 512
    // Sum of h_MultipleDmxGroup over the channels that reach past 512; rowOf clamps it to 16 bits,
    // and only a nonzero value spares a past-512 universe the too-big flag.
    std::uint64_t multiDmxSum = 0;
};

// Marks the numbers one channel covers: its controller channel, plus two more when h_RGB is set.
// For example, an RGB channel at 511 covers 511 to 513, which also sets pastDmx.
void occupy(Usage& usage, const RawChan& c) {
    const std::uint32_t first = c.controllerChannel;
    const std::uint32_t last = first + (c.h_RGB ? 2u : 0u);
    for (std::uint32_t n = first; n <= last; ++n) {
        if (n > UniverseRow::kMaxChannelNumber) {
            usage.pastTracking = true;
            continue;
        }
        std::uint8_t& u = usage.uses[n];
        u = static_cast<std::uint8_t>(std::min(u + 1, 2));
    }
    // Judged on the channel's last number, so the group value is added once per channel, not once
    // per covered number.
    if (last > UniverseRow::kDmxChannels) {
        usage.pastDmx = true;
        usage.multiDmxSum += c.h_MultipleDmxGroup;
    }
}

// start and end are the lowest and highest numbers used from 1 up. Uses at 1, 2, 3 and 5 give
// start 1, end 5 and channels 5, with the unused 4 counted as a gap. missing is only ever set
// here, so across calls it records whether any universe had a gap.
UniverseRow rowOf(std::uint32_t universe, const Usage& usage, bool& missing) {
    UniverseRow row;
    row.universe = universe;
    const auto& uses = usage.uses;
    for (std::uint32_t n = 1; n < uses.size(); ++n)
        if (uses[n] != 0) {
            if (row.start == 0)
                row.start = n;
            row.end = n;
        }
    // end stays 0 when nothing from 1 up is used (for example only number 0), which gives 0
    // channels.
    row.channels = row.end == 0 ? 0 : row.end - row.start + 1;
    row.multiDmxGroup = static_cast<std::uint16_t>(std::min<std::uint64_t>(usage.multiDmxSum, 0xFFFF));

    const bool zero = uses[0] != 0;
    // The gap check runs from 1, not from start, so unused numbers below start count too. A
    // universe whose only channel sits at 3 has gaps at 1 and 2.
    const bool gap = row.end != 0 && std::any_of(uses.begin() + 1, uses.begin() + row.end + 1,
                                                 [](std::uint8_t u) { return u == 0; });
    // Duplicates are looked for over every tracked number, 0 included.
    const bool dup = std::any_of(uses.begin(), uses.end(), [](std::uint8_t u) { return u > 1; });
    // Reaching past the tracked range is always too big; reaching past 512 is too big only when no
    // multi-DMX group was summed.
    const bool tooBig = usage.pastTracking || (usage.pastDmx && row.multiDmxGroup == 0);
    // Each flag appends its text, so info lists the problems in this fixed order, each followed by
    // its separator.
    if (zero)
        row.info += kChanZeroInfo;
    if (gap)
        row.info += kMissingChanInfo;
    if (dup)
        row.info += kDupChanInfo;
    if (tooBig)
        row.info += kChan2BigInfo;
    row.problem = zero || gap || dup || tooBig;
    missing = missing || gap;
    return row;
}

// Linear search; when several records carry the same universe number, the first one wins.
const UniverseRecord* recordOf(const UniverseTable& records, std::uint32_t universe) {
    for (const UniverseRecord& r : records.records())
        if (r.h_Universe == universe)
            return &r;
    return nullptr;
}

} // namespace

bool UniverseRow::isControl() const {
    return universe == kControlUniverse;
}

// comPort is only set by scanUniverses for records on the COM transport, so other rows show an
// empty cell.
std::string UniverseRow::statusText() const {
    return transport == kTransportComName && comPort != 0 ? std::to_string(comPort) : std::string();
}

UniverseScan scanUniverses(const ChannelTable& channels, const UniverseTable& records) {
    UniverseScan scan;
    std::set<std::uint32_t> numbers;
    for (std::size_t i = 0; i < channels.size(); ++i)
        numbers.insert(channels[i].controller);
    // The set is ordered, so trimming keeps the lowest universe numbers. Channels on dropped
    // universes are skipped below, because usage has no entry for them.
    if (numbers.size() > UniverseTable::kMaxUniverses) {
        scan.tooMany = true;
        numbers.erase(std::next(numbers.begin(), UniverseTable::kMaxUniverses), numbers.end());
    }

    std::map<std::uint32_t, Usage> usage;
    // Entries are made up front so that the find below can tell kept universes from dropped ones.
    for (std::uint32_t u : numbers)
        usage.try_emplace(u);
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (auto it = usage.find(channels[i].controller); it != usage.end())
            occupy(it->second, channels[i]);

    for (const auto& [universe, used] : usage) {
        UniverseRow row = rowOf(universe, used, scan.missing);
        const UniverseRecord* record = recordOf(records, universe);
        // A problem row gets no transport or record details even when a record exists. A row that
        // is neither control nor recorded stays Plain with the "None" defaults.
        if (row.problem) {
            row.status = RowStatus::Problem;
        } else if (row.isControl()) {
            row.transport = kControlTransportName;
            row.protocol = kControlProtocolName;
            row.status = RowStatus::Ready;
            // The control universe is always Ready, but it counts as active only once a record
            // exists for it.
            row.active = record != nullptr;
            // It needs no transport, so its box must stay changeable or no record could ever
            // be made for it.
            row.activeChangeable = true;
        } else if (record) {
            row.transport = transportGridName(record->h_Transport);
            const ProtocolInfo* p = protocolByCode(record->h_Protocol);
            // A protocol code that is not recognised shows as the no-transport name.
            row.protocol = p ? p->gridName : kTransportNoneName;
            row.comPort = record->h_Transport == kTransportCom ? record->h_Comport : 0;
            row.serial = record->h_FTDI_SerialNumber;
            row.status = RowStatus::Ready;
            row.active = true;
            row.activeChangeable = true;
        }
        // usage is a std::map, so rows come out in ascending universe number.
        scan.rows.push_back(std::move(row));
    }
    return scan;
}

} // namespace vxo
