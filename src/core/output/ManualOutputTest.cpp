/*
 * Runs the manual output test. OutPutTest turns the universe and channel tables into one row per
 * channel and keeps a TestState of per-key level and colour plus universe switches.
 * ManualOutputRun feeds that state to the output engine: open publishes the snapshot and
 * initialises outputs, each tick sends one test cell, and close closes the outputs.
 */
#include "output/ManualOutputTest.h"

#include "output/OutputCodes.h"
#include "output/OutputEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vxo {

OutPutTest::OutPutTest(const UniverseTable& universes, const ChannelTable& channels) {
    const auto& records = universes.records();
    // Slots are walked in order. Keys [0, A, A, A, B] give rows for A at firstSlot 1 and B at
    // firstSlot 4. Only a repeat of the key just before is skipped, and keys the channel table
    // lacks give no row.
    for (std::size_t u = 0; u < records.size() && u < UniverseTable::kMaxUniverses; ++u) {
        const UniverseRecord& r = records[u];
        if (r.h_Universe == kControlUniverse)
            continue; // its slots start triggers, they hold no lights
        GuidKey previous = 0;
        for (std::size_t k = 0; k < r.channelKeys.size(); ++k) {
            const GuidKey key = r.channelKeys[k];
            if (key == 0 || key == previous) // an RGB channel fills three slots with one key
                continue;
            previous = key;
            const RawChan* ch = channels.findByKey(key);
            if (!ch)
                continue;
            OutPutTestRow row;
            row.name = ch->name;
            row.universe = r.h_Universe;
            row.channel = ch->controllerChannel;
            row.universeSlot = u;
            row.rgb = ch->h_RGB != 0;
            row.firstSlot = k;
            row.key = key;
            m_rows.push_back(std::move(row));
            // Each listed channel starts at level 0 with colour 0xFFFFFF, the state that switchOff
            // restores.
            m_test.channels[key] = ChannelTest{0.0f, 0xFFFFFF};
        }
    }
}

std::optional<std::size_t> OutPutTest::rowOf(std::string_view name) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].name == name)
            return i;
    return std::nullopt;
}

void OutPutTest::toggleUniverse(std::size_t row) {
    // This flips the row's universe slot, a switch shared by every row of that universe.
    const std::size_t slot = m_rows.at(row).universeSlot;
    m_test.universeOn.flip(slot);
}

bool OutPutTest::switchUniverseOn(std::uint32_t universe) {
    bool found = false;
    for (const auto& r : m_rows)
        if (r.universe == universe) {
            m_test.universeOn.set(r.universeSlot);
            found = true;
        }
    return found;
}

void OutPutTest::setColor(std::size_t row, std::uint32_t picker) {
    // Values above 0xFFFFFF are stored as 0.
    m_rows.at(row).applyColor = picker > 0xFFFFFF ? 0 : picker;
}

void OutPutTest::switchOn(std::size_t row) {
    OutPutTestRow& r = m_rows.at(row);
    double level = 0;
    const std::string& t = r.intensity;
    const char* begin = t.data();
    while (begin < t.data() + t.size() && *begin == ' ')
        ++begin;
    // Leading spaces are skipped and from_chars reads a number prefix, so " 55.7" and "55.7%" both
    // give 55.7. The row keeps 55 while the engine gets 55.7, and "150" is clamped to 100.
    if (std::from_chars(begin, t.data() + t.size(), level).ec != std::errc() || !std::isfinite(level))
        level = 0; // text that is no number reads as 0, as the grid's number cells do
    level = std::clamp(level, 0.0, 100.0);
    r.on = true;
    r.levelInForce = static_cast<int>(level);
    r.colorInForce = r.applyColor;
    m_test.channels[r.key] = ChannelTest{static_cast<float>(level), r.applyColor};
}

void OutPutTest::switchOff(std::size_t row) {
    OutPutTestRow& r = m_rows.at(row);
    r.on = false;
    m_test.channels[r.key] = ChannelTest{0.0f, 0xFFFFFF};
}

std::expected<void, std::string> ManualOutputRun::open(std::shared_ptr<const OutputSnapshot> snapshot,
                                                       bool songPlaying) {
    if (m_engine.outputActive())
        return std::unexpected(std::string(kTestOutputActive));
    if (songPlaying)
        return std::unexpected(std::string(kTestSongPlaying));
    // Because of this order, an active output or a playing song is reported before a missing
    // configuration.
    if (!snapshot || !snapshot->readyForTransmission || snapshot->universes.empty())
        return std::unexpected(std::string(kTestNotConfigured));
    m_engine.publish(std::move(snapshot));
    // If initialising fails, CloseOutputs runs so that anything it did open is closed again.
    if (command(static_cast<int>(EngineCode::InitialiseOutputs)) != 0) {
        (void)command(static_cast<int>(EngineCode::CloseOutputs));
        return std::unexpected(std::string(kTestPortsFailed));
    }
    m_open = true;
    return {};
}

void ManualOutputRun::tick(const TestState& test) {
    // A tick that arrives while one is still sending is dropped.
    if (!m_open || m_sending)
        return;
    m_sending = true;
    m_engine.setTestState(test);
    m_engine.sendTestCell();
    if (m_drive)
        (void)m_engine.drainDevices();
    ++m_ticks;
    m_sending = false;
}

void ManualOutputRun::close() {
    if (!m_open)
        return;
    m_open = false;
    (void)command(static_cast<int>(EngineCode::CloseOutputs));
}

int ManualOutputRun::command(int code) {
    const auto c = static_cast<EngineCode>(code);
    // With m_drive set, the engine runs the command in this thread; otherwise the command is
    // posted and waited for. A refused post or a wait without a result returns 1.
    if (m_drive) {
        if (!m_engine.post(c))
            return 1;
        m_engine.pass();
        return m_engine.lastResult();
    }
    // Opening many ports can take longer than the mailbox's usual wait.
    const auto r = m_engine.postAndWait(c, 5000);
    return r ? *r : 1;
}

} // namespace vxo
