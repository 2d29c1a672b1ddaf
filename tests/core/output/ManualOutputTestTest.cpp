/*
 * Tests the manual output test panel, OutPutTest, and ManualOutputRun, which sends the panel's
 * switch state through an OutputEngine. TestSequence builds a document, a channel table and
 * universe records. Rig wires recording serial, FTDI and UDP devices, a simulated clock and a
 * trigger counter into an engine, so the bytes sent can be read back. A run is opened with a
 * snapshot, ticked with the panel's test state, and then closed.
 */
#include "RecordingDevices.h"

#include "output/ManualOutputTest.h"
#include "output/OutputCodes.h"
#include "output/OutputEngine.h"

#include <gtest/gtest.h>

using namespace vxo;
using namespace vxo::testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two E1.31 universes: 1 holds a single channel and an RGB one, 2 a single channel; the
// control universe holds a trigger channel with a trigger in cell 0.
struct TestSequence {
    MyDocument doc;
    SequenceTables tables;
    ChannelTable channels;
    static constexpr std::uint32_t kCells = 20;

    TestSequence() {
        doc.h_Resolution25MsecUnits = 2;
        doc.h_SizeOfDataArrayForAudioAndOutput = kCells;
        doc.OutPutsValidated_ReadyForTransmission = 1;
        auto add = [&](GuidKey key, const char* name, std::uint8_t rgb, std::uint16_t channel) {
            ChannelSpec spec;
            spec.key = key;
            spec.name = name;
            spec.rgb = rgb;
            RawChan* c = *channels.add(spec, kCells);
            c->controllerChannel = channel;
            // Level 60 marks what playback would send, so any 60 reaching the wire would mean a
            // test send used playback levels.
            c->levels.assign(kCells, 60.0f); // what playback would send; a test send never does
            return c;
        };
        add(11, "Tree", 0, 1);
        add(12, "Arch", 1, 2);
        add(13, "Star", 0, 1);
        RawChan* trigger = add(14, "Go", 0, 1);
        // Cell 0 of the trigger channel carries key 500, which is the key of the trigger event
        // appended below.
        trigger->ChanEffects.set(0, 500);
        TriggerEvent t;
        t.key = 500;
        t.eventName = "launch";
        tables.triggers.append(t);
        UniverseRecord one;
        one.h_Universe = 1;
        one.h_Transport = static_cast<std::uint32_t>(TransportCode::Ethernet);
        one.h_Protocol = static_cast<std::uint32_t>(Protocol::E131);
        // Arch is RGB and fills three consecutive slots after Tree's single slot.
        one.channelKeys = {11, 12, 12, 12};
        // Copied so universe 2 keeps Ethernet transport and the E1.31 protocol.
        UniverseRecord two = one;
        two.h_Universe = 2;
        two.channelKeys = {13};
        UniverseRecord control;
        control.h_Universe = kControlUniverse;
        control.channelKeys = {14};
        tables.universes.append(one);
        tables.universes.append(two);
        tables.universes.append(control);
    }
};

struct Fired final : TriggerActions {
    int count = 0;
    void launch(const TriggerEvent&) override { ++count; }
};

struct Rig {
    CallLog log;
    RecordingSerialPorts serial{log};
    RecordingFtdiDriver ftdi{log};
    RecordingSender udp;
    RecordingEvents events;
    SimulatedClock clock;
    OutputDevices devices{serial,
                          ftdi,
                          udp,
                          [](std::uint32_t n) { return "/dev/fake" + std::to_string(n); },
                          Cid{},
                          [](int) {
                          }};
    Fired fired;
    OutputEngine engine{clock, devices, events, &fired};
    TestSequence seq;

    // Built afresh from seq on every call, so a change such as clearing the validated flag shows
    // up in the next snapshot.
    std::shared_ptr<const OutputSnapshot> snapshot() {
        return buildSnapshot(seq.doc, seq.channels, seq.tables, {});
    }
    // The data bytes of the last datagram of each universe sent, in sending order.
    std::vector<Bytes> lastTick() const {
        std::vector<Bytes> out;
        for (std::size_t i = udp.sent.size() - 2; i < udp.sent.size(); ++i)
            out.emplace_back(udp.sent[i].bytes.begin() + 126, udp.sent[i].bytes.end());
        return out;
    }
};

} // namespace

TEST(ManualOutputTest, RowsPerChannelAndTheOnOffRules) {
    TestSequence seq;
    OutPutTest test(seq.tables.universes, seq.channels);
    ASSERT_EQ(test.rows().size(), 3u) << "an RGB channel is one row; the control universe has none";
    EXPECT_EQ(test.rows()[1].name, "Arch");
    EXPECT_TRUE(test.rows()[1].rgb);
    // Slot 0 is Tree, so Arch starts at slot 1; Star is the only row in the second universe.
    EXPECT_EQ(test.rows()[1].firstSlot, 1u);
    EXPECT_EQ(test.rows()[2].universeSlot, 1u);
    EXPECT_EQ(test.rows()[0].intensity, "100");

    const struct {
        const char* typed;
        float applied;
        int shown;
    } levels[] = {{"150", 100.0f, 100}, {"-5", 0.0f, 0}, {"42.7", 42.7f, 42}, {"lots", 0.0f, 0}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.typed);
        test.setIntensity(0, l.typed);
        test.switchOn(0);
        EXPECT_FLOAT_EQ(test.testState().channels.at(11).level, l.applied);
        EXPECT_EQ(test.rows()[0].levelInForce, l.shown);
    }
    test.setColor(1, 0x01000000); // above 0xFFFFFF: black
    test.switchOn(1);
    EXPECT_EQ(test.testState().channels.at(12).color, 0u);
    test.switchOff(1);
    EXPECT_EQ(test.testState().channels.at(12).level, 0.0f);
    EXPECT_EQ(test.testState().channels.at(12).color, 0xFFFFFFu);
    // OFF zeroes the level and resets the colour to white only in the test state.
    EXPECT_EQ(test.rows()[1].colorInForce, 0u) << "OFF leaves the in-force cells as they were";

    // toggleUniverse takes the universe number 2, while universeOn reads index 1; a second toggle
    // turns it off again.
    test.toggleUniverse(2);
    EXPECT_TRUE(test.universeOn(1));
    test.toggleUniverse(2);
    EXPECT_FALSE(test.universeOn(1));
    EXPECT_TRUE(test.switchUniverseOn(2));
    // Universe 7 does not exist, so nothing is switched on.
    EXPECT_FALSE(test.switchUniverseOn(7));
}

TEST(ManualOutputTest, TicksSendTheSwitchesAndNeverATrigger) {
    Rig r;
    OutPutTest test(r.seq.tables.universes, r.seq.channels);
    ManualOutputRun run(r.engine, true);
    ASSERT_TRUE(run.open(r.snapshot(), false));

    run.tick(test.testState());
    EXPECT_EQ(r.lastTick(), (std::vector<Bytes>{{0, 0, 0, 0}, {0}}))
        << "every channel at 0 when nothing is on";

    test.setColor(1, 0x00302010);
    test.setIntensity(1, "50");
    test.switchOn(1);
    test.setIntensity(0, "100");
    test.switchOn(0);
    run.tick(test.testState());
    // Tree at 100 gives 255. Arch's colour 0x302010 at 50 halves each byte and sends them low byte
    // first: 0x10 becomes 0x08, 0x20 becomes 0x10, and 0x30 becomes 0x18.
    EXPECT_EQ(r.lastTick(), (std::vector<Bytes>{{255, 0x08, 0x10, 0x18}, {0}}));

    test.switchUniverseOn(2);
    run.tick(test.testState());
    EXPECT_EQ(r.lastTick(), (std::vector<Bytes>{{255, 0x08, 0x10, 0x18}, {255}}));
    // The toggle turns universe 2 off again, and then all-on drives every slot to 255, with Arch
    // white.
    test.toggleUniverse(2);
    test.setAllOn(true);
    run.tick(test.testState());
    EXPECT_EQ(r.lastTick(), (std::vector<Bytes>{{255, 255, 255, 255}, {255}}));
    EXPECT_EQ(run.ticks(), 4u);
    // A tick never fires the trigger in cell 0, so the counter stays at zero.
    EXPECT_EQ(r.fired.count, 0) << "the trigger in cell 0 would start ten times a second";
    run.close();
    EXPECT_FALSE(r.engine.outputActive());
}

TEST(ManualOutputTest, RefusedWhileOutputRunsOrASongPlays) {
    Rig r;
    ManualOutputRun run(r.engine, true);
    // A playing song is checked before the engine state.
    auto refused = run.open(r.snapshot(), true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kTestSongPlaying);

    r.engine.publish(r.snapshot());
    // Each posted code needs a pass() to take effect; after these two passes the engine is
    // actively outputting.
    ASSERT_TRUE(r.engine.post(EngineCode::InitialiseOutputs));
    r.engine.pass();
    ASSERT_TRUE(r.engine.post(EngineCode::ResumeOutput));
    r.engine.pass();
    refused = run.open(r.snapshot(), false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kTestOutputActive);
    // Finish stops the engine, so the next refusal can only come from the cleared validated flag.
    ASSERT_TRUE(r.engine.post(EngineCode::Finish));
    r.engine.pass();

    r.seq.doc.OutPutsValidated_ReadyForTransmission = 0;
    refused = run.open(r.snapshot(), false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kTestNotConfigured);
    EXPECT_FALSE(run.isOpen());
}
