#include "RecordingDevices.h"

#include "output/CurveCache.h"
#include "output/DimmingCurves.h"
#include "output/OutputEngine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

using namespace vxo;
using namespace vxo::testing;
using namespace std::chrono_literals;

namespace {

struct EngineRig {
    CallLog log;
    RecordingSerialPorts serial{log};
    RecordingFtdiDriver ftdi{log};
    RecordingSender udp;
    RecordingEvents events;
    SimulatedClock clock;
    OutputDevices devices{serial, ftdi, udp, [](std::uint32_t n) { return "/dev/fake" + std::to_string(n); }, Cid{},
                          [](int) {}};
    OutputEngine engine{clock, devices, events, nullptr};
    std::vector<std::uint8_t> showBytes; // byte of cell c = c mod 256

    // One E1.31 universe and one COM universe, fed from the show source so each datagram
    // names its cell; grid code as given.
    void openShow(std::uint16_t grid, std::uint32_t cells) {
        publishShow(grid, cells);
        run(EngineCode::InitialiseOutputs);
        run(EngineCode::ResumeOutput);
    }
    // The same universes published only, for an engine whose own thread takes the commands.
    void publishShow(std::uint16_t grid, std::uint32_t cells) {
        showBytes.resize(cells);
        for (std::uint32_t c = 0; c < cells; ++c)
            showBytes[c] = static_cast<std::uint8_t>(c);
        auto s = std::make_shared<OutputSnapshot>();
        s->gridCode = grid;
        s->numberOfTimeCells = cells;
        s->readyForTransmission = true;
        s->comPorts.add({1, 0, 0, 0, 1});
        UniversePlan e;
        e.universe = 1;
        e.transport = TransportCode::Ethernet;
        e.protocol = Protocol::E131;
        e.slots.resize(1);
        e.showSlots = {showBytes};
        UniversePlan com = e;
        com.universe = 2;
        com.transport = TransportCode::Com;
        com.protocol = Protocol::NonRenardDmx;
        com.comPort = 1;
        s->universes = {e, com};
        engine.publish(s);
        engine.setShowRunning(true);
    }
    // One pass; the devices' writer threads then write what it handed them, so every frame
    // a pass sends reaches the log.
    void step() {
        engine.pass();
        ASSERT_TRUE(engine.drainDevices());
    }
    void run(EngineCode code, std::uint64_t offset = 0, int speed = 100) {
        ASSERT_TRUE(engine.post(code, offset, speed).has_value());
        step();
    }
    std::vector<int> cellsOnWire() const {
        std::vector<int> cells;
        for (const auto& d : udp.sent)
            cells.push_back(d.bytes[126]);
        return cells;
    }
};

} // namespace

TEST(OutputEngine, CountdownAfterASentCellFollowsThePositionReadAfterTheWrites) {
    EngineRig r;
    r.openShow(2, 100);
    r.clock.now = 0;
    r.run(EngineCode::StartTiming);
    // The pass that carries out the command sends the start cell at once.
    EXPECT_EQ(r.cellsOnWire(), (std::vector<int>{0}));
    EXPECT_EQ(r.engine.timing().countdown, 2205 / 44 - 1);
    EXPECT_EQ(r.engine.timing().next, 2205u);
    // The position reaches the boundary; the writes took 3 ms (2337 when read again).
    r.clock.now = 2205;
    r.clock.scripted = {2205, 2337};
    for (int i = 0; i < 100 && r.udp.sent.size() < 2; ++i)
        r.step();
    EXPECT_EQ(r.cellsOnWire(), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.engine.timing().next, 4410u);
    EXPECT_EQ(r.engine.timing().countdown, (4410 - 2337) / 44 - 1);
}

TEST(OutputEngine, ResynchroniseCasesAndStartTiming) {
    const struct {
        std::uint64_t p;
        std::int64_t countdown;
        std::uint64_t next;
    } cases[] = {
        {4409, 2205 / 44, 6615},      // one frame before a boundary: that boundary is skipped
        {4000, (4410 - 4000) / 44 - 1, 4410},
        {4410, 2205 / 44 - 1, 6615},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        EngineRig r;
        r.openShow(2, 100);
        r.run(EngineCode::StartTiming);
        r.run(EngineCode::PauseTiming);
        EXPECT_EQ(r.engine.timing().countdown, -1);
        r.clock.now = c.p;
        r.run(EngineCode::Resynchronise);
        EXPECT_EQ(r.engine.timing().countdown, c.countdown - 1);
        EXPECT_EQ(r.engine.timing().next, c.next);
        EXPECT_EQ(r.engine.timing().mode, 1);
    }
    const struct {
        std::uint16_t grid;
        int speed;
        std::uint32_t S, D;
    } starts[] = {{1, 100, 1102, 44}, {2, 75, 2205, 59}, {4, 50, 4410, 88}, {2, 25, 2205, 176}, {2, 0, 2205, 44}};
    for (const auto& s : starts) {
        EngineRig r;
        r.openShow(s.grid, 10);
        r.run(EngineCode::StartTiming, 0, s.speed);
        EXPECT_EQ(r.engine.timing().S, s.S);
        EXPECT_EQ(r.engine.timing().D, s.D);
        EXPECT_EQ(r.engine.timing().countdown, s.S / s.D - 1);
    }
}

TEST(OutputEngine, PlayingThroughFollowsThePositionToTheLastCell) {
    // The clock advances 44.1 frames per pass (real time at 100 %); over 20 s of 25-ms cells
    // (where whole-frame steps would drift off the exact 1102.5-frame cell) every cell goes
    // out exactly once, in order, and none after the last (until a keep-alive is due, 900
    // passes after it).
    EngineRig r;
    r.openShow(1, 800);
    r.run(EngineCode::StartTiming);
    for (int pass = 0; pass < 20500; ++pass) {
        r.clock.now = static_cast<std::uint64_t>(pass * 44.1);
        r.step();
    }
    const auto cells = r.cellsOnWire();
    std::set<int> seen;
    int maxSeen = 0;
    std::vector<int> unwrapped;
    int wraps = 0, prev = -1;
    for (int c : cells) {
        if (c < prev - 200)
            wraps += 256;
        prev = c;
        unwrapped.push_back(c + wraps);
    }
    for (std::size_t i = 1; i < unwrapped.size(); ++i)
        EXPECT_EQ(unwrapped[i] - unwrapped[i - 1], 1) << "after cell " << unwrapped[i - 1];
    for (int c : unwrapped) {
        seen.insert(c);
        maxSeen = std::max(maxSeen, c);
    }
    EXPECT_EQ(unwrapped.front(), 0) << "the start cell";
    EXPECT_EQ(maxSeen, 799);
    EXPECT_EQ(seen.size(), 800u); // cells 0..799
    EXPECT_EQ(unwrapped.size(), seen.size()) << "no cell sent twice";
    // The COM universe received the same cells.
    EXPECT_EQ(r.log.writes["/dev/fake1"].size(), unwrapped.size());
}

TEST(OutputEngine, KeepAliveGoesToE131OnlyAndLightsOffBlanksRgb) {
    for (bool lightsOn : {true, false}) {
        EngineRig r;
        RawChan rgb;
        rgb.h_RGB = 1;
        rgb.levels.assign(10, 100.0f);
        rgb.colors.assign(10, 0x00302010);
        auto s = std::make_shared<OutputSnapshot>();
        s->readyForTransmission = true;
        s->lightsOnWhenStopped = lightsOn;
        s->numberOfTimeCells = 10;
        s->comPorts.add({1, 0, 0, 0, 1});
        UniversePlan e;
        e.universe = 5;
        e.transport = TransportCode::Ethernet;
        e.protocol = Protocol::E131;
        s->channels = {channelOutput(rgb)};
        e.slots = {{0, 0, nullptr}, {0, 1, nullptr}, {0, 2, nullptr}};
        UniversePlan com = e;
        com.universe = 6;
        com.transport = TransportCode::Com;
        com.protocol = Protocol::Renard;
        com.comPort = 1;
        s->universes = {e, com};
        r.engine.publish(s);
        r.run(EngineCode::InitialiseOutputs);
        r.run(EngineCode::ResumeOutput);
        for (int i = 0; i < 3000; ++i)
            r.step();
        EXPECT_TRUE(r.udp.sent.empty()) << "keep-alive starts after the first cell sent";
        r.clock.now = 2205;
        r.run(EngineCode::StartTiming);
        for (int i = 0; i < 100 && r.udp.sent.empty(); ++i)
            r.step();
        r.run(EngineCode::HaltOutput);
        for (int i = 0; i < 2000; ++i)
            r.step();
        ASSERT_EQ(r.udp.sent.size(), 3u) << "the cell and two keep-alives 900 passes apart";
        EXPECT_EQ(r.log.writes["/dev/fake1"].size(), 1u) << "COM universes get no keep-alive";
        const Bytes lit = {0x10, 0x20, 0x30};
        EXPECT_EQ(Bytes(r.udp.sent[0].bytes.begin() + 126, r.udp.sent[0].bytes.end()), lit);
        EXPECT_EQ(Bytes(r.udp.sent[2].bytes.begin() + 126, r.udp.sent[2].bytes.end()), lightsOn ? lit : Bytes(3, 0));
    }
}

TEST(OutputEngine, ChannelBytesFromLevelsColoursCurvesAndTheTestFlag) {
    RawChan single;
    single.key = 1;
    single.levels = {50.0f};
    RawChan grb;
    grb.key = 2;
    grb.h_RGB = 1;
    grb.h_GRB = 1;
    grb.levels = {50.0f};
    grb.colors = {0x00FF8040}; // red 0x40, green 0x80, blue 0xFF
    CurveTable half{};
    for (int i = 0; i < 256; ++i)
        half[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 2);
    UniversePlan u;
    const ChannelOutputs channels{channelOutput(single), channelOutput(grb)};
    u.slots = {{0, 0, nullptr}, {0, 0, &half}, {1, 0, nullptr}, {1, 1, nullptr}, {1, 2, nullptr}, {}};
    const struct {
        const char* name;
        ByteOptions o;
        Bytes expected;
    } cases[] = {
        {"levels", {}, {127, 63, 64, 32, 127, 0}},
        {"test all on", {true, false, true, false, false}, {255, 127, 255, 255, 255, 0}},
        {"test off", {true, false, false, false, false}, {0, 0, 0, 0, 0, 0}},
        {"show running", {false, false, false, true, false}, Bytes(6, 0)},
        {"rgb off", {false, false, false, false, true}, {127, 63, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(6, 0xCC);
        editorChannelBytes(u, channels, 0, c.o, out);
        EXPECT_EQ(out, c.expected);
    }
    // With the test flag a channel sends its own test level and colour unless its universe (or
    // everything) is switched on; a channel the test does not list stays dark.
    const ChannelTests tests{{1, {40.0f, 0xFFFFFF}}, {2, {50.0f, 0x0000FF}}};
    ByteOptions t;
    t.test = true;
    t.tests = &tests;
    Bytes out(6, 0xCC);
    editorChannelBytes(u, channels, 0, t, out);
    EXPECT_EQ(out, (Bytes{102, 51, 0, 127, 0, 0}))
        << "40 % through no curve and the halving one; red only, GRB order";
    t.universeTestOn = true;
    editorChannelBytes(u, channels, 0, t, out);
    EXPECT_EQ(out, (Bytes{255, 127, 255, 255, 255, 0}));
    EXPECT_EQ(cellOfPosition(0, 1), 0u);
    EXPECT_EQ(cellOfPosition(918, 1), 0u);
    EXPECT_EQ(cellOfPosition(919, 1), 1u); // (919 + 183.75) / 1102.5
    EXPECT_EQ(cellOfPosition(4410, 2), 2u);
}

TEST(OutputEngine, MailboxNeverOverwritesAWaitingCommandAndTimesOutAsFailure) {
    EngineRig r;
    // Nobody takes commands: the first waits in the slot, the second cannot be placed.
    ASSERT_TRUE(r.engine.post(EngineCode::HaltOutput).has_value());
    EXPECT_EQ(r.engine.post(EngineCode::ResumeOutput).error(), PostError::Busy);
    r.step();
    EXPECT_FALSE(r.engine.outputActive()) << "the waiting command was the one carried out";
    EXPECT_EQ(r.engine.post(EngineCode::InitialiseOutputs, 0, 100, true).error(), PostError::TimedOut);
    r.step();

    // With the thread running, the result comes back: nothing published means failure.
    r.engine.start();
    EXPECT_EQ(r.engine.post(EngineCode::InitialiseOutputs, 0, 100, true).value(), 1);
    r.publishShow(2, 10); // the thread takes the commands: the test makes no pass of its own
    EXPECT_EQ(r.engine.post(EngineCode::InitialiseOutputs, 0, 100, true).value(), 0);
    EXPECT_EQ(r.engine.post(EngineCode::ResumeOutput, 0, 100, true).value(), 0);
    EXPECT_EQ(r.engine.post(EngineCode::Compile, 0, 100, true).value(), 1) << "no compile while output is active";
    r.engine.quit();
}

TEST(OutputEngine, AWaitingPosterGetsItsOwnCommandsResultWhileTheLastOneStillRuns) {
    // The slot frees when the thread takes a command, so the next poster places its own while
    // the first still runs; the first's answer must not be taken for the second's.
    EngineRig r;
    OutputEngine::Options options;
    options.resultWaitMs = 10000;
    std::thread second;
    std::expected<int, PostError> secondResult = std::unexpected(PostError::Busy);
    std::mutex mutex;
    std::condition_variable answered;
    bool secondDone = false;
    OutputEngine* engine = nullptr;
    options.compile = [&] {
        // Runs inside the compile command: a poster waiting for a result places its command
        // (nothing published, so opening the outputs fails with 1).
        second = std::thread([&] {
            auto result = engine->post(EngineCode::InitialiseOutputs, 0, 100, true);
            std::lock_guard lock(mutex);
            secondResult = result;
            secondDone = true;
            answered.notify_all();
        });
        for (int i = 0; i < 100000 && !engine->commandWaiting(); ++i)
            std::this_thread::yield();
    };
    OutputEngine e(r.clock, r.devices, r.events, nullptr, options);
    engine = &e;
    ASSERT_TRUE(e.post(EngineCode::Compile).has_value());
    e.pass(); // compile answers 0 while the second command waits in the slot
    ASSERT_TRUE(e.commandWaiting());
    {
        // Room for the second poster to take the compile's answer for its own, as it could
        // before; it must still be waiting after it.
        std::unique_lock lock(mutex);
        EXPECT_FALSE(answered.wait_for(lock, 100ms, [&] { return secondDone; }))
            << "answered before its command ran, with " << secondResult.value_or(-1);
    }
    e.pass(); // the second command: its own answer
    second.join();
    ASSERT_TRUE(secondResult.has_value());
    EXPECT_EQ(*secondResult, 1);
    EXPECT_EQ(e.lastResult(), 1);
}

TEST(OutputEngine, ErrorSlotsAreClaimedOnceEachAndDroppedWhenFull) {
    RecordingEvents events;
    ErrorSlots slots(events);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&slots, t] {
            for (int i = 0; i < 3; ++i)
                slots.post("thread " + std::to_string(t));
        });
    for (auto& p : posters)
        p.join();
    ASSERT_EQ(events.slots.size(), 10u);
    EXPECT_EQ(std::set<int>(events.slots.begin(), events.slots.end()).size(), 10u);
    slots.free(4);
    EXPECT_EQ(slots.post(std::string(300, 'x')), 4);
    EXPECT_EQ(slots.text(4).size(), ErrorSlots::kTextSize - 1);
    EXPECT_EQ(slots.post("dropped"), -1);
}

TEST(OutputEngine, CurvesAreReadWhenThePortsOpenAndAFailedOneIsToldThroughASlot) {
    test::TempDir dir;
    std::ofstream(dir / "Half.vxoDC") << "<VXO_DimmingData>\n<DimmingData>\n"
                                         "<Sequence-Controller>255-128</Sequence-Controller>\n"
                                         "</DimmingData>\n</VXO_DimmingData>\n";
    std::ofstream(dir / "Broken.vxoDC") << "<x/>";
    RawChan curved, broken, plain;
    curved.h_DimmingCurve = "Half.vxoDC";
    broken.h_DimmingCurve = "Broken.vxoDC";
    plain.h_DimmingCurve = "None";
    for (RawChan* c : {&curved, &broken, &plain})
        c->levels = {100.0f, 100.0f};

    CallLog log;
    RecordingSerialPorts serial{log};
    RecordingFtdiDriver ftdi{log};
    RecordingSender udp;
    RecordingEvents events;
    SimulatedClock clock;
    OutputDevices devices{serial, ftdi, udp, {}, Cid{}, [](int) {
                          }};
    OutputEngine::Options options;
    std::thread::id readOn;
    options.curves = [&](std::function<void(std::string_view)> report) {
        readOn = std::this_thread::get_id();
        return curvesFromFiles(dir.path(), std::move(report));
    };
    OutputEngine engine(clock, devices, events, nullptr, options);
    auto s = std::make_shared<OutputSnapshot>();
    s->gridCode = 2;
    s->numberOfTimeCells = 2;
    s->readyForTransmission = true;
    UniversePlan u;
    u.universe = 1;
    u.transport = TransportCode::Ethernet;
    u.protocol = Protocol::E131;
    s->channels = {channelOutput(curved), channelOutput(broken), channelOutput(plain)};
    u.slots = {{0, 0, nullptr}, {1, 0, nullptr}, {2, 0, nullptr}};
    s->universes = {u};
    engine.publish(s);
    engine.start();
    ASSERT_EQ(engine.post(EngineCode::InitialiseOutputs, 0, 100, true), 0);
    EXPECT_NE(readOn, std::this_thread::get_id()) << "read by the output thread";
    engine.quit();
    {
        std::lock_guard lock(events.mutex);
        EXPECT_EQ(events.errors, std::vector<std::string>{std::string(kNotACurveFile)});
    }
    // The published snapshot is left as it was; the copy the ports use has the tables.
    EXPECT_EQ(s->universes[0].slots[0].curve, nullptr);
    OutputEngine again(clock, devices, events, nullptr, options);
    again.publish(s);
    (void)again.post(EngineCode::InitialiseOutputs);
    again.pass();
    (void)again.post(EngineCode::ResumeOutput);
    again.pass();
    udp.sent.clear();
    again.sendTestCell(); // test flag off for every universe: 0 before the curve
    TestState on;
    on.allOn = true;
    again.setTestState(on);
    again.sendTestCell();
    ASSERT_EQ(udp.sent.size(), 2u);
    const auto& lit = udp.sent[1].bytes;
    EXPECT_EQ((std::vector<std::uint8_t>(lit.begin() + 126, lit.end())),
              (std::vector<std::uint8_t>{128, 255, 255}))
        << "the curve maps 255 to 128; a failed curve and no curve leave the byte";
}

namespace {

struct FiredTriggers final : TriggerActions {
    std::vector<std::string> fired;
    void launch(const TriggerEvent& t) override { fired.push_back(t.eventName); }
};

} // namespace

TEST(OutputEngine, StartTimingSendsTheStartCellFromTheMarkToo) {
    // Editor source: one E1.31 channel whose byte tells its cell (level c % gives c x 2.55).
    for (const std::uint32_t mark : {0u, 7u}) {
        SCOPED_TRACE(mark);
        EngineRig r;
        RawChan ch;
        for (int c = 0; c < 40; ++c)
            ch.levels.push_back(static_cast<float>(c));
        auto s = std::make_shared<OutputSnapshot>();
        s->gridCode = 2;
        s->numberOfTimeCells = 40;
        s->readyForTransmission = true;
        UniversePlan e;
        e.universe = 1;
        e.transport = TransportCode::Ethernet;
        e.protocol = Protocol::E131;
        s->channels = {channelOutput(ch)};
        e.slots = {{0, 0, nullptr}};
        s->universes = {e};
        r.engine.publish(s);
        r.run(EngineCode::InitialiseOutputs);
        r.run(EngineCode::ResumeOutput);
        r.clock.open = false; // the device is not playing yet when timing starts
        r.run(EngineCode::StartTiming, std::uint64_t{mark} * 2205);
        EXPECT_TRUE(r.udp.sent.empty());
        r.clock.open = true;
        r.clock.now = 0;
        r.step();
        ASSERT_EQ(r.udp.sent.size(), 1u);
        EXPECT_EQ(r.udp.sent[0].bytes[126], static_cast<int>(mark * 2.55f));
        r.clock.now = 2205;
        for (int i = 0; i < 60 && r.udp.sent.size() < 2; ++i)
            r.step();
        ASSERT_EQ(r.udp.sent.size(), 2u);
        EXPECT_EQ(r.udp.sent[1].bytes[126], static_cast<int>((mark + 1) * 2.55f));
    }
}

TEST(OutputEngine, TriggersOfCellsPassedOverFireOnceEachInOrder) {
    EngineRig r;
    FiredTriggers fired;
    r.engine.setTriggerActions(&fired);
    const std::uint32_t cells = 300;
    std::vector<std::uint8_t> control(cells, 0);
    const std::pair<std::uint32_t, const char*> placed[] = {{0, "start"}, {3, "a"},   {4, "b"},  {5, "c"},
                                                            {9, "d"},     {100, "old"}, {170, "e"}, {200, "f"}};
    auto s = std::make_shared<OutputSnapshot>();
    int number = 0;
    for (const auto& [cell, name] : placed) {
        TriggerEvent t;
        t.key = static_cast<GuidKey>(++number);
        t.eventName = name;
        t.triggerNumber = number;
        s->triggers.append(t);
        control[cell] = static_cast<std::uint8_t>(number);
    }
    s->gridCode = 2;
    s->numberOfTimeCells = cells;
    s->readyForTransmission = true;
    UniversePlan u;
    u.universe = kControlUniverse;
    u.slots.resize(1);
    u.showSlots = {control};
    s->universes = {u};
    r.engine.publish(s);
    r.engine.setShowRunning(true);
    r.run(EngineCode::InitialiseOutputs);
    r.run(EngineCode::ResumeOutput);
    r.run(EngineCode::StartTiming);
    EXPECT_EQ(fired.fired, (std::vector<std::string>{"start"}));
    // Writes held the thread up: the position is next read in cell 6, then in cell 10, then
    // in cell 200, whose catch-up reaches back two seconds (40 cells), not to cell 100.
    const std::pair<std::uint32_t, std::vector<std::string>> steps[] = {
        {6, {"start", "a", "b", "c"}}, {10, {"start", "a", "b", "c", "d"}},
        {200, {"start", "a", "b", "c", "d", "e", "f"}}};
    for (const auto& [cell, expected] : steps) {
        r.clock.now = std::uint64_t{cell} * 2205;
        for (int i = 0; i < 60; ++i)
            r.step();
        EXPECT_EQ(fired.fired, expected) << "at cell " << cell;
    }
    r.engine.setTriggerActions(nullptr);
}

TEST(OutputEngine, KeepAlivesGoOnPastTheLastCellUntilOutputStops) {
    EngineRig r;
    r.openShow(2, 10);
    r.run(EngineCode::StartTiming);
    // The song plays on for 40 cells (about 2 s) past the sequence's 10.
    for (int pass = 0; pass < 2500; ++pass) {
        r.clock.now = static_cast<std::uint64_t>(pass * 44.1);
        r.step();
    }
    const auto cells = r.cellsOnWire();
    ASSERT_GE(cells.size(), 12u);
    EXPECT_EQ(std::vector<int>(cells.begin(), cells.begin() + 10), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // 2500 passes, the last cell sent near pass 450: two keep-alives 900 passes apart, each
    // repeating the last cell; the COM universe gets none.
    EXPECT_EQ(std::vector<int>(cells.begin() + 10, cells.end()), (std::vector<int>{9, 9}));
    EXPECT_EQ(r.log.writes["/dev/fake1"].size(), 10u);
    r.run(EngineCode::Finish);
    const auto sent = r.udp.sent.size();
    for (int i = 0; i < 2000; ++i)
        r.step();
    EXPECT_EQ(r.udp.sent.size(), sent) << "nothing after output stopped";
}

namespace {

// A sequence of 40 cells of 50 ms for the editor source: a single channel and an RGB one on
// an E1.31 universe, and a trigger channel on the control universe.
struct EditedSequence {
    MyDocument doc;
    SequenceTables tables;
    ChannelTable channels;
    RawChan* single = nullptr;
    RawChan* rgb = nullptr;
    RawChan* trigger = nullptr;
    static constexpr std::uint32_t kCells = 40;

    EditedSequence() {
        doc.h_Resolution25MsecUnits = 2;
        doc.h_SizeOfDataArrayForAudioAndOutput = kCells;
        doc.OutPutsValidated_ReadyForTransmission = 1;
        auto add = [&](GuidKey key, std::uint8_t isRgb) {
            ChannelSpec spec;
            spec.key = key;
            spec.name = "c" + std::to_string(key);
            spec.rgb = isRgb;
            return *channels.add(spec, kCells);
        };
        single = add(11, 0);
        rgb = add(12, 1);
        trigger = add(13, 0);
        single->levels.assign(kCells, 40.0f);
        rgb->levels.assign(kCells, 100.0f);
        rgb->colors.assign(kCells, 0x00302010);
        UniverseRecord e;
        e.h_Universe = 1;
        e.h_Transport = static_cast<std::uint32_t>(TransportCode::Ethernet);
        e.h_Protocol = static_cast<std::uint32_t>(Protocol::E131);
        e.channelKeys = {single->key, rgb->key, rgb->key, rgb->key};
        tables.universes.append(e);
        UniverseRecord control;
        control.h_Universe = kControlUniverse;
        control.channelKeys = {trigger->key};
        tables.universes.append(control);
        for (GuidKey k = 100; k < 100 + kCells; ++k) {
            TriggerEvent t;
            t.key = k;
            t.eventName = "t" + std::to_string(k);
            tables.triggers.append(t);
        }
    }
    // What a render does first: the channel's arrays zero-filled.
    void zeroFill(RawChan& c) {
        std::fill(c.levels.begin(), c.levels.end(), 0.0f);
        std::fill(c.colors.begin(), c.colors.end(), 0u);
        c.ChanEffects.clear();
    }
};

} // namespace

TEST(OutputEngine, AnEditWhileCellsGoOutSendsNoDarkCellAndShowsAtTheNextCell) {
    EngineRig r;
    EditedSequence seq;
    r.engine.publish(buildSnapshot(seq.doc, seq.channels, seq.tables, {}));
    r.run(EngineCode::InitialiseOutputs);
    r.run(EngineCode::ResumeOutput);
    r.run(EngineCode::StartTiming);
    auto sendNextCell = [&] {
        const std::size_t before = r.udp.sent.size();
        r.clock.now += 2205;
        for (int i = 0; i < 60 && r.udp.sent.size() == before; ++i)
            r.engine.pass();
        EXPECT_EQ(r.udp.sent.size(), before + 1);
        const auto& d = r.udp.sent.back().bytes;
        return Bytes(d.begin() + 126, d.end());
    };
    const Bytes lit = {102, 0x10, 0x20, 0x30};
    ASSERT_EQ(r.udp.sent.size(), 1u);
    EXPECT_EQ(Bytes(r.udp.sent[0].bytes.begin() + 126, r.udp.sent[0].bytes.end()), lit);

    // Both channels are being rendered again: cells go out meanwhile as they were.
    seq.zeroFill(*seq.single);
    seq.zeroFill(*seq.rgb);
    EXPECT_EQ(sendNextCell(), lit) << "a half-rendered channel sends no dark cell";
    const auto before = r.engine.published();

    // The single channel's render ends and is published; the RGB one is still half done.
    seq.single->levels.assign(EditedSequence::kCells, 80.0f);
    const GuidKey edited[] = {seq.single->key};
    r.engine.publishChannels(seq.channels, seq.tables.triggers, edited);
    EXPECT_EQ(sendNextCell(), (Bytes{204, 0x10, 0x20, 0x30})) << "the edit shows at the next cell";
    const auto after = r.engine.published();
    ASSERT_NE(after, before);
    ASSERT_EQ(after->channels.size(), before->channels.size());
    EXPECT_NE(after->channels[0], before->channels[0]);
    EXPECT_EQ(after->channels[1], before->channels[1]) << "an unchanged channel shares its bytes";
    EXPECT_EQ(before->channels[0]->bytes[0][0], 102) << "a published snapshot never changes";
}

TEST(OutputEngine, ATriggerChannelEditedWhilePlayingIsSafe) {
    // The output thread fires the control universe's triggers while the window's thread
    // rewrites the trigger channel's effect keys (growing and freeing their arrays) and
    // publishes it: the sanitizer build catches a read of the editor's arrays.
    EngineRig r;
    FiredTriggers fired;
    r.engine.setTriggerActions(&fired);
    EditedSequence seq;
    for (std::uint32_t c = 0; c < EditedSequence::kCells; c += 2)
        seq.trigger->ChanEffects.set(c, 100 + c);
    r.engine.publish(buildSnapshot(seq.doc, seq.channels, seq.tables, {}));
    r.run(EngineCode::InitialiseOutputs);
    r.run(EngineCode::ResumeOutput);
    r.run(EngineCode::StartTiming);
    std::atomic<bool> done{false};
    std::atomic<int> edits{0};
    std::thread output([&] {
        // Plays the sequence through again and again, one cell after the other, until the
        // window's thread has edited many times meanwhile.
        for (int round = 0; round < 20 || edits.load() < 300; ++round) {
            r.clock.now = 0;
            (void)r.engine.post(EngineCode::StartTiming);
            for (std::uint32_t cell = 0; cell < EditedSequence::kCells; ++cell) {
                r.clock.now = std::uint64_t{cell} * 2205;
                for (int i = 0; i < 55; ++i)
                    r.engine.pass();
            }
        }
        done = true;
    });
    const GuidKey edited[] = {seq.trigger->key};
    for (int edit = 0; !done; ++edit) {
        seq.zeroFill(*seq.trigger);
        seq.trigger->ChanEffects.shrinkToFit();
        for (std::uint32_t c = static_cast<std::uint32_t>(edit % 3); c < EditedSequence::kCells; c += 3)
            seq.trigger->ChanEffects.set(c, 100 + c);
        r.engine.publishChannels(seq.channels, seq.tables.triggers, edited);
        ++edits;
    }
    output.join();
    r.engine.setTriggerActions(nullptr);
    EXPECT_FALSE(fired.fired.empty());
}

TEST(OutputEngine, SynchronisedCellsEndWithASyncPacketOfTheirOwnSequence) {
    EngineRig r;
    auto timing = std::make_shared<OutputTiming>();
    timing->syncUniverse = 258;
    r.engine.setTiming(timing);
    r.openShow(2, 100);
    r.run(EngineCode::StartTiming);
    r.clock.now = 2205;
    for (int i = 0; i < 100 && r.udp.sent.size() < 4; ++i)
        r.step();
    ASSERT_EQ(r.udp.sent.size(), 4u);
    for (int cell = 0; cell < 2; ++cell) {
        SCOPED_TRACE(cell);
        const auto& data = r.udp.sent[2 * cell];
        const auto& sync = r.udp.sent[2 * cell + 1];
        EXPECT_EQ(data.to, (Ipv4Endpoint{{239, 255, 0, 1}, kE131Port}));
        EXPECT_EQ((Bytes{data.bytes[109], data.bytes[110], data.bytes[111], data.bytes[126]}),
                  (Bytes{0x01, 0x02, static_cast<std::uint8_t>(cell), static_cast<std::uint8_t>(cell)}));
        EXPECT_EQ(sync.to, (Ipv4Endpoint{{239, 255, 1, 2}, kE131Port}));
        ASSERT_EQ(sync.bytes.size(), kE131SyncPacketSize);
        EXPECT_EQ((Bytes{sync.bytes[21], sync.bytes[43], sync.bytes[44], sync.bytes[45], sync.bytes[46]}),
                  (Bytes{0x08, 0x01, static_cast<std::uint8_t>(cell), 0x01, 0x02}));
    }
    // Closing: the three stream-terminated packets still name the synchronisation universe.
    r.run(EngineCode::Finish);
    ASSERT_EQ(r.udp.sent.size(), 7u);
    for (std::size_t i = 4; i < 7; ++i)
        EXPECT_EQ((Bytes{r.udp.sent[i].bytes[109], r.udp.sent[i].bytes[110], r.udp.sent[i].bytes[112]}),
                  (Bytes{0x01, 0x02, kE131StreamTerminated}));

    // Off again: the next opening's packets name none and no sync packet follows.
    r.engine.setTiming(nullptr);
    r.udp.sent.clear();
    r.run(EngineCode::InitialiseOutputs);
    r.run(EngineCode::ResumeOutput);
    r.run(EngineCode::StartTiming);
    ASSERT_EQ(r.udp.sent.size(), 1u);
    EXPECT_EQ((Bytes{r.udp.sent[0].bytes[109], r.udp.sent[0].bytes[110]}), (Bytes{0, 0}));
}

TEST(OutputEngine, ADelayedUniverseGetsItsCellLaterWhileTheOthersGoAtTheBoundary) {
    EngineRig r;
    auto timing = std::make_shared<OutputTiming>();
    timing->delayMs[1] = 40; // the E1.31 universe; the serial one is not delayed
    r.engine.setTiming(timing);
    r.openShow(2, 100);
    const auto started = std::chrono::steady_clock::now();
    r.run(EngineCode::StartTiming);
    EXPECT_TRUE(r.udp.sent.empty()) << "the delayed universe's start cell went at once";
    ASSERT_EQ(r.log.writes["/dev/fake1"].size(), 1u) << "the serial universe's start cell is due now";
    for (int i = 0; i < 2000 && r.udp.sent.empty(); ++i) {
        r.step();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(r.cellsOnWire(), (std::vector<int>{0}));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 39ms);
    const TimingStats s = r.engine.telemetry().stats();
    EXPECT_EQ(s.cellsSent, 1u);
    EXPECT_EQ(s.cellsMissed, 0u);

    // Frames waiting at a close are dropped with the ports: nothing goes after it. A new
    // timing takes effect from the next cell.
    auto longer = std::make_shared<OutputTiming>();
    longer->delayMs[1] = 1000;
    r.engine.setTiming(longer);
    r.clock.now = 2205;
    for (int i = 0; i < 100 && r.log.writes["/dev/fake1"].size() < 2; ++i)
        r.step();
    ASSERT_EQ(r.log.writes["/dev/fake1"].size(), 2u);
    r.run(EngineCode::Finish);
    const auto closed = r.udp.sent.size();
    std::this_thread::sleep_for(60ms);
    r.step();
    EXPECT_EQ(r.udp.sent.size(), closed);
    EXPECT_EQ(r.cellsOnWire().size(), 4u) << "cell 0, then the three closing packets";
}

TEST(OutputEngine, TelemetryCountsCellsSkippedByAClockJumpAndIsResetByStartTiming) {
    EngineRig r;
    r.openShow(2, 100);
    r.run(EngineCode::StartTiming);
    r.clock.now = 3 * 2205 + 10; // the device stalled for three cells
    for (int i = 0; i < 100 && r.udp.sent.size() < 2; ++i)
        r.step();
    EXPECT_EQ(r.cellsOnWire(), (std::vector<int>{0, 3}));
    TimingStats s = r.engine.telemetry().stats();
    EXPECT_EQ(s.cellsSent, 2u);
    EXPECT_EQ(s.cellsMissed, 2u);
    EXPECT_EQ(s.cellsDuplicated, 0u);
    // 10 frames past cell 3's first frame: at least 0.2 ms late.
    EXPECT_GE(s.maxMs, 0.2);
    const auto plot = r.engine.telemetry().lateness();
    ASSERT_EQ(plot.size(), 4u);
    EXPECT_EQ(plot[1], -1.0f);
    EXPECT_GE(plot[3], 0.2f);

    r.clock.now = 0;
    r.run(EngineCode::StartTiming);
    s = r.engine.telemetry().stats();
    EXPECT_EQ(s.cellsSent, 1u);
    EXPECT_EQ(s.cellsMissed, 0u);
}
