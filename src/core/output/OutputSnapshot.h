#pragma once

#include "model/ChannelTable.h"
#include "model/MyDocument.h"
#include "model/SequenceTables.h"
#include "output/Frames.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vxo {

using CurveTable = std::array<std::uint8_t, 256>;

// The curve tables of one channel: one for a single channel, three for an RGB channel.
struct ChannelCurves {
    std::array<std::shared_ptr<const CurveTable>, 3> tables;
};

// What a channel's dimming curve is looked up by: its curve name and whether it is RGB.
struct CurveChannel {
    std::string_view curveName;
    bool rgb = false;
    CurveChannel(std::string_view name, bool isRgb) : curveName(name), rgb(isRgb) {}
    // Implicit: the compile looks a channel up as it stands.
    CurveChannel(const RawChan& c) : curveName(c.h_DimmingCurve), rgb(c.h_RGB != 0) {}
};

// Finds a channel's dimming curve tables; an empty result means the channel has none.
using CurveLookup = std::function<ChannelCurves(const CurveChannel&)>;

// What one channel sends, taken from its arrays when published and never changed after: the
// output thread reads this, never the arrays the editor renders again.
struct ChannelOutput {
    GuidKey key = 0;
    bool rgb = false;
    bool grb = false;
    std::string curveName; // its dimming curve, looked up when the ports open
    // Per position of its slots (one for a single channel, red/green/blue on the wire for an
    // RGB one), the byte of every cell before the dimming curve; past the end, level 0.
    std::array<std::vector<std::uint8_t>, 3> bytes;
    // The effect keys at their first cells: in the control universe, the triggers.
    CellKeys starts;

    std::uint8_t byteAt(unsigned position, std::uint32_t cell) const {
        const auto& b = bytes[position];
        return cell < b.size() ? b[cell] : std::uint8_t{0};
    }
};
using ChannelOutputs = std::vector<std::shared_ptr<const ChannelOutput>>;

// The channel's output as its level and colour arrays and effect keys hold it now.
std::shared_ptr<const ChannelOutput> channelOutput(const RawChan& channel);

// One channel slot of a universe: the channel that fills it and which of its bytes.
struct SlotSource {
    std::int32_t channel = -1;  // index in the snapshot's channels; -1: the slot sends 0
    std::uint8_t component = 0; // 0 for a single channel; 0, 1, 2 for an RGB channel
    const CurveTable* curve = nullptr;
};

// A universe as the output thread sees it, fixed while output runs.
struct UniversePlan {
    std::uint32_t universe = 0;
    TransportCode transport = TransportCode::None;
    Protocol protocol = Protocol::RS485;
    std::uint32_t comPort = 0;
    std::string serialNumber;
    bool multiDmx = false;
    std::vector<SlotSource> slots;
    // The show's compiled bytes, one array per slot indexed by cell (empty outside a show).
    std::vector<std::span<const std::uint8_t>> showSlots;
    bool isControl() const { return universe == kControlUniverse; }
};

// A channel's level and colour in a test send (the manual test sets them; never stored).
struct ChannelTest {
    float level = 0.0f;             // percent
    std::uint32_t color = 0xFFFFFF; // 0x00BBGGRR, for RGB channels
};
using ChannelTests = std::unordered_map<GuidKey, ChannelTest>;

// The manual test's switches read by a send with the test flag.
struct TestState {
    bool allOn = false;
    std::bitset<UniverseTable::kMaxUniverses> universeOn;
    ChannelTests channels; // a channel not listed is at level 0
};

// Everything the output thread reads, owned and never changed once published. An edit
// publishes a copy with the channels it touched taken again (the others' bytes shared):
// copies of one build keep its universes and slots, and say so by the same layout.
struct OutputSnapshot {
    std::vector<UniversePlan> universes;
    ChannelOutputs channels; // what the slots send, by index
    std::uint64_t layout = 0;
    std::vector<std::shared_ptr<const CurveTable>> curveTables; // keeps the slots' tables alive
    ComPortTable comPorts;
    TriggerList triggers;
    std::uint16_t gridCode = 2;
    std::uint32_t numberOfTimeCells = 0;
    bool readyForTransmission = false;
    bool lightsOnWhenStopped = false;
    std::string nic;
    TestState test;
    std::shared_ptr<const void> showData; // owner of the show's compiled arrays
};

// Builds the snapshot of the open sequence. A universe whose channel count its protocol cannot
// carry is left out and its message returned in `refused`.
std::shared_ptr<const OutputSnapshot> buildSnapshot(const MyDocument& doc, const ChannelTable& channels,
                                                    const SequenceTables& tables, const CurveLookup& curves,
                                                    std::vector<std::string>* refused = nullptr);

// A copy of the snapshot whose slots use the curve tables `curves` finds for their channels
// (done by the output thread when it opens the ports, where a curve that fails is reported).
std::shared_ptr<const OutputSnapshot> withCurves(const OutputSnapshot& snapshot, const CurveLookup& curves);

// A copy of the snapshot whose listed channels, and their members, send what their arrays
// hold now, with the sequence's trigger list as it is now; every other channel's bytes are
// shared with the snapshot. A listed channel the snapshot's universes do not send is skipped.
std::shared_ptr<const OutputSnapshot> withChannels(const OutputSnapshot& snapshot,
                                                   const ChannelTable& channels, const TriggerList& triggers,
                                                   std::span<const GuidKey> keys);

// Channel bytes of one cell of a universe, editor source, in slot order.
struct ByteOptions {
    bool test = false;
    bool universeTestOn = false;
    bool allOn = false;
    bool zeroAll = false;                // E1.31 while a show runs
    bool zeroRgb = false;                // E1.31 keep-alive while stopped lights go off
    const ChannelTests* tests = nullptr; // the channels' test levels and colours
};
void editorChannelBytes(const UniversePlan& u, const ChannelOutputs& channels, std::uint32_t cell,
                        const ByteOptions& o, std::span<std::uint8_t> out);

// The cell a position falls in: the integer part of (position + L/6) / L with the exact cell
// length L = grid code x 44100 / 40 frames.
std::uint32_t cellOfPosition(std::uint64_t frames, std::uint16_t gridCode);

} // namespace vxo
