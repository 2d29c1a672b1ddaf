#pragma once

#include "model/ChannelTable.h"
#include "model/OutputTables.h"
#include "output/OutputSnapshot.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class OutputEngine;

// One row of the manual output test's grid: an output channel of a universe record (an RGB
// channel, three slots, gives one row).
struct OutPutTestRow {
    std::string name;
    std::uint32_t universe = 0;
    std::uint16_t channel = 0;           // the channel's output channel number
    std::string intensity = "100";       // the level ON applies, as typed
    std::uint32_t applyColor = 0xFFFFFF; // the colour ON applies (0x00BBGGRR)
    bool on = false;
    int levelInForce = 0;
    std::uint32_t colorInForce = 0xFFFFFF;
    std::size_t universeSlot = 0; // index of the universe record (0..74)
    bool rgb = false;
    std::size_t firstSlot = 0; // the channel's first slot in its universe
    GuidKey key = 0;
};

// The manual output test's model (`OutPutTest`): the grid's rows and the switches its sends read.
// Opening clears every switch and puts each listed channel at level 0, colour 0xFFFFFF.
class OutPutTest {
public:
    OutPutTest(const UniverseTable& universes, const ChannelTable& channels);

    const std::vector<OutPutTestRow>& rows() const { return m_rows; }
    // The row of a channel by name; nullopt when no row has it.
    std::optional<std::size_t> rowOf(std::string_view name) const;

    // "Universe" cell: toggles the row's universe switch.
    void toggleUniverse(std::size_t row);
    bool universeOn(std::size_t universeSlot) const { return m_test.universeOn.test(universeSlot); }
    // Switches the universe with this number on; false when no record has it.
    bool switchUniverseOn(std::uint32_t universe);
    // "Color" cell: takes the picker's colour; a value above 0xFFFFFF counts as black.
    void setColor(std::size_t row, std::uint32_t picker);
    void setIntensity(std::size_t row, std::string text) { m_rows.at(row).intensity = std::move(text); }
    // "ON": the typed level, limited to 0..100, and the colour to apply become the channel's.
    void switchOn(std::size_t row);
    // "OFF": the channel goes back to level 0, colour 0xFFFFFF; the in-force cells stay.
    void switchOff(std::size_t row);
    void setAllOn(bool on) { m_test.allOn = on; }
    bool allOn() const { return m_test.allOn; }

    // What a test send reads.
    const TestState& testState() const { return m_test; }

private:
    std::vector<OutPutTestRow> m_rows;
    TestState m_test;
};

inline constexpr std::string_view kTestNotConfigured =
    "Unable to Transmit the Sequence - Outputs are Not Properly Configured";
inline constexpr std::string_view kTestOutputActive =
    "The Manual Output Test cannot run while OutPut Sequence is on - turn it off first";
inline constexpr std::string_view kTestSongPlaying =
    "The Manual Output Test cannot run while the Song plays - stop it first";
inline constexpr std::string_view kTestPortsFailed = "The Manual Output Test could not open the outputs";

// Drives the engine's test sends for the manual output test: opens the ports as the engine's
// initialise-outputs does, sends every universe with the test flag on each tick (never starting
// a trigger), and closes the ports at the end, leaving the engine's own state as it was.
// With driveEngine the engine has no thread and this runs its passes itself.
class ManualOutputRun {
public:
    ManualOutputRun(OutputEngine& engine, bool driveEngine) : m_engine(engine), m_drive(driveEngine) {}
    ~ManualOutputRun() { close(); }
    ManualOutputRun(const ManualOutputRun&) = delete;
    ManualOutputRun& operator=(const ManualOutputRun&) = delete;

    // Refused while output is active or a song plays, or when the universes are not ready; the
    // error is the message to show.
    std::expected<void, std::string> open(std::shared_ptr<const OutputSnapshot> snapshot, bool songPlaying);
    bool isOpen() const { return m_open; }
    // One send of every universe with the test switches (nothing when the ports are not open or
    // a send is still running).
    void tick(const TestState& test);
    void close();
    std::uint64_t ticks() const { return m_ticks; }

private:
    int command(int code);
    OutputEngine& m_engine;
    bool m_drive;
    bool m_open = false;
    bool m_sending = false;
    std::uint64_t m_ticks = 0;
};

} // namespace vxo
