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
#include <unordered_map>
#include <vector>

namespace vxo {

using CurveTable = std::array<std::uint8_t, 256>;

// The curve tables of one channel: one for a single channel, three for an RGB channel.
struct ChannelCurves {
    std::array<std::shared_ptr<const CurveTable>, 3> tables;
};

// Finds a channel's dimming curve tables; an empty result means the channel has none.
using CurveLookup = std::function<ChannelCurves(const RawChan&)>;

// One channel slot of a universe: the channel that fills it and which of its bytes.
struct SlotSource {
    const RawChan* channel = nullptr; // none: the slot sends 0
    std::uint8_t component = 0;       // 0 for a single channel; 0, 1, 2 for an RGB channel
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

// Everything the output thread reads, published before output starts and never changed after:
// the channel level and colour arrays it points into stay in place while output is active.
struct OutputSnapshot {
    std::vector<UniversePlan> universes;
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

// Channel bytes of one cell of a universe, editor source, in slot order.
struct ByteOptions {
    bool test = false;
    bool universeTestOn = false;
    bool allOn = false;
    bool zeroAll = false;  // E1.31 while a show runs
    bool zeroRgb = false;  // E1.31 keep-alive while stopped lights go off
    const ChannelTests* tests = nullptr; // the channels' test levels and colours
};
void editorChannelBytes(const UniversePlan& u, std::uint32_t cell, const ByteOptions& o, std::span<std::uint8_t> out);

// The cell a position falls in: the integer part of (position + L/6) / L with the exact cell
// length L = grid code x 44100 / 40 frames.
std::uint32_t cellOfPosition(std::uint64_t frames, std::uint16_t gridCode);

} // namespace vxo
