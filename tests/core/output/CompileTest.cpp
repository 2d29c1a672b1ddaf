/*
 * Compiles hand-built sessions into the output sequence file and checks the result from several
 * sides: the exact XML text, the bytes the idata reader gets back, agreement with the live output
 * snapshot, and the checksum file written beside it. Levels are percentages turned into bytes,
 * optionally passed through dimming curves from the options' curve folder. RGB channels scale each
 * colour component by the level. Failure and cancel cases check that the final file names keep
 * their old contents and that no other files are left in the folder.
 */
#include "CompileFixture.h"

#include "model/ShowTables.h"
#include "output/CurveCache.h"
#include "output/DimmingCurves.h"
#include "output/OutputSnapshot.h"
#include "support/Sha256.h"

#include <cmath>
#include <fstream>

namespace vxo {
namespace {

using test::CompileFixture;
// Universe number given to universes with transport 0, which compile as CONTROL.
constexpr std::uint32_t kControlUniverse = 64000;
class CompileTest : public CompileFixture {};

TEST_F(CompileTest, WritesTheFileElementByElementWithTextsEscaped) {
    MyDocument& doc = session.document();
    doc.h_WavFN = "/songs/x & y.PCM";
    doc.RDX_Text = "Hi <all>";
    // Two 25 ms units give the 50 ms per time unit expected below.
    doc.h_Resolution25MsecUnits = 2;
    doc.DelayLoadPlay = 5;
    doc.DelayPlayBegin = 6;
    // The trigger's key 77 is not written. The expected line starts with 1, the trigger's position
    // in the list, and its quotes are escaped.
    session.tables().triggers.append({77, "Go", "run.sh", "a,\"b\"", 1, 2, 0});
    session.tables().videoStarts.forPlayer(2) = "clip.mp4";
    // Transport 2 and protocol 2 are written as ETHERNET and E131. Levels 100, 50 and 0 become FF,
    // 7F and 00 in one block starting at cell 0.
    universe(1, 2, 2, {&channel("Tree & <1>", {100, 50, 0})});
    ASSERT_TRUE(compile());
    EXPECT_EQ(text(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<VXO_OutputSequence>\n"
                      "<AudioSourcePcmFile>/songs/x &amp; y.PCM</AudioSourcePcmFile>\n"
                      "<RDX_Text>Hi &lt;all&gt;</RDX_Text>\n"
                      "<NIC></NIC>\n"
                      "<NumberOfTimeCells>3</NumberOfTimeCells>\n"
                      "<MilliSecPerTimeUnit>50</MilliSecPerTimeUnit>\n"
                      "<DelayLoadPlay>5</DelayLoadPlay>\n"
                      "<DelayPlayBegin>6</DelayPlayBegin>\n"
                      "<Triggers>\n"
                      "<TriggerEvent>1,Go,run.sh,a,&quot;b&quot;|1,2,0</TriggerEvent>\n"
                      "</Triggers>\n"
                      "<VideoStartArray>\n"
                      "<VideoStartData>2,clip.mp4</VideoStartData>\n"
                      "</VideoStartArray>\n"
                      "<NumberOfUniverses>1</NumberOfUniverses>\n"
                      "<TotalUniverses>\n"
                      "<Universe>\n"
                      "<UniverseNumber>1</UniverseNumber>\n"
                      "<Transport>ETHERNET</Transport>\n"
                      "<ComPortNumber>0</ComPortNumber>\n"
                      "<Baud>0</Baud>\n"
                      "<Parity>0</Parity>\n"
                      "<Stop>0</Stop>\n"
                      "<Protocol>E131</Protocol>\n"
                      "<h_FTDI_SerialNumber>0</h_FTDI_SerialNumber>\n"
                      "<h_MultiDmxGroup>0</h_MultiDmxGroup>\n"
                      "<ChannelsInUniverse>1</ChannelsInUniverse>\n"
                      "<Channels>\n"
                      "<ChannelData>\n"
                      "<ChanInfo>Tree &amp; &lt;1&gt;, Normal</ChanInfo>\n"
                      "<ChannelNumber>1</ChannelNumber>\n"
                      "<IlluminationData>\n"
                      "<Block>0-FF,7F,00,</Block>\n"
                      "</IlluminationData>\n"
                      "</ChannelData>\n"
                      "</Channels>\n"
                      "</Universe>\n"
                      "</TotalUniverses>\n"
                      "</VXO_OutputSequence>\n");
    // Reading back undoes the XML escapes.
    const IdataFile back = readBack();
    EXPECT_EQ(back.audioFile, "/songs/x & y.PCM");
    EXPECT_EQ(back.triggers, std::vector<std::string>{"1,Go,run.sh,a,\"b\"|1,2,0"});
    EXPECT_EQ(back.universes.at(0).channels.at(0).chanInfo, "Tree & <1>, Normal");
}

TEST_F(CompileTest, UniverseHeadersByTransportAndProtocol) {
    // Ports 3 and 4 supply the baud, parity and stop written for COM universes. Port 3 has baud
    // code 0, parity 1 and stop 1, giving 38400, MARKPARITY and TWOSTOPBITS.
    session.tables().comPorts.add({1, 0, 1, 1, 3});
    session.tables().comPorts.add({1, 2, 0, 0, 4});
    struct Case {
        std::uint32_t transport, protocol, port;
        std::string serial;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {1, 1, 3, "", "<Transport>COM</Transport>\n<ComPortNumber>3</ComPortNumber>\n<Baud>38400</Baud>\n"
                      "<Parity>MARKPARITY</Parity>\n<Stop>TWOSTOPBITS</Stop>\n<h_FTDI_SerialNumber>0</h_FTDI_SerialNumber>\n"
                      "<Protocol>RENARD</Protocol>\n"},
        {1, 6, 4, "", "<Transport>COM</Transport>\n<ComPortNumber>4</ComPortNumber>\n<Baud>115200</Baud>\n"
                      "<Parity>NOPARITY</Parity>\n<Stop>ONESTOPBIT</Stop>\n<h_FTDI_SerialNumber>0</h_FTDI_SerialNumber>\n"
                      "<Protocol>Non_Renard_DMX</Protocol>\n"},
        {1, 10, 4, "A6X&1", "<Transport>COM</Transport>\n<ComPortNumber>4</ComPortNumber>\n<Baud>115200</Baud>\n"
                            "<Parity>NOPARITY</Parity>\n<Stop>ONESTOPBIT</Stop>\n<Protocol>RENARD_USB</Protocol>\n"
                            "<h_FTDI_SerialNumber>A6X&amp;1</h_FTDI_SerialNumber>\n"},
        {2, 3, 0, "", "<Transport>ETHERNET</Transport>\n<ComPortNumber>0</ComPortNumber>\n<Baud>0</Baud>\n"
                      "<Parity>0</Parity>\n<Stop>0</Stop>\n<Protocol>?????" "</Protocol>\n"
                      "<h_FTDI_SerialNumber>0</h_FTDI_SerialNumber>\n"},
        {3, 5, 0, "FT1", "<Transport>USB_DMX</Transport>\n<ComPortNumber>0</ComPortNumber>\n<Baud>0</Baud>\n"
                         "<Parity>0</Parity>\n<Stop>0</Stop>\n<Protocol>Entec_Pro</Protocol>\n"
                         "<h_FTDI_SerialNumber>FT1</h_FTDI_SerialNumber>\n"},
        {3, 9, 0, "FT2", "<Transport>USB_DMX</Transport>\n<ComPortNumber>0</ComPortNumber>\n<Baud>0</Baud>\n"
                         "<Parity>0</Parity>\n<Stop>0</Stop>\n<Protocol>DIYBLINKY</Protocol>\n"
                         "<h_FTDI_SerialNumber>FT2</h_FTDI_SerialNumber>\n"},
        {0, 0, 0, "", "<Transport>CONTROL</Transport>\n"}, // as universe 64000
    };
    for (const Case& c : cases) {
        session.tables().universes.clear();
        // A control universe gets number 64000; the others use 9.
        UniverseRecord& u = universe(c.transport == 0 ? kControlUniverse : 9, c.transport, c.protocol, {});
        u.h_Comport = c.port;
        u.h_FTDI_SerialNumber = c.serial;
        ASSERT_TRUE(compile()) << c.lines;
        const std::string t = text();
        // 18 is the length of "</UniverseNumber>\n". The slice starts just after that line and
        // runs up to the h_MultiDmxGroup line.
        const std::size_t from = t.find("</UniverseNumber>\n") + 18;
        EXPECT_EQ(t.substr(from, t.find("<h_MultiDmxGroup>") - from), c.lines);
        // Each file is read back, so the reader must also accept every header.
        readBack();
    }
}

TEST_F(CompileTest, OutputBytesFollowLevelColourAndCurve) {
    const float nan = std::nanf("");
    cells(8);
    // Up maps byte 127 to 200 and 255 to 254. The other bytes used here (0, 51, 254) pass
    // unchanged.
    std::ofstream(options.dimmingCurves / "Up.vxoDC")
        << "<VXO_DimmingData>\n<DimmingData>\n<Sequence-Controller>127-200</Sequence-Controller>\n"
           "<Sequence-Controller>255-254</Sequence-Controller>\n</DimmingData>\n</VXO_DimmingData>\n";
    // These levels cover clamping and truncation: 150 gives 255, -5 and NaN give 0, 20 gives 51,
    // and 99.9 gives 254 (254.745 truncated).
    RawChan& plain = channel("plain", {100, 50, 0, 150, -5, nan, 20, 99.9f}, 1);
    RawChan& curved = channel("curved", {100, 50, 0, 150, -5, nan, 20, 99.9f}, 2);
    curved.h_DimmingCurve = "Up.vxoDC";
    // Red sits in the low byte, green in the next and blue in the third: here 200, 100 and 50.
    const std::vector<std::uint32_t> colors(8, 200 | 100 << 8 | 50 << 16);
    // An RGB channel fills three slots, each component scaled by the level and capped at 100
    // percent. Level 50 gives 100, 50, 25; level 200 gives the full 200, 100, 50.
    RawChan& rgb = channel("rgb", {50, 100, 0, 200, nan, 50, 50, 50}, 3, 1, colors);
    RawChan& grb = channel("grb", {50, 100, 0, 200, nan, 50, 50, 50}, 6, 1, colors);
    // With GRB set, the first slot, still labelled RGB-R, carries green, and the second carries
    // red.
    grb.h_GRB = 1;
    universe(1, 2, 2, {&plain, &curved, &rgb, &rgb, &rgb, &grb, &grb, &grb});
    using Bytes = std::vector<std::uint8_t>;
    const Bytes plainBytes{255, 127, 0, 255, 0, 0, 51, 254};
    const Bytes curvedBytes{254, 200, 0, 254, 0, 0, 51, 254};
    // The plain and RGB channels must not change with noCurves; only the curved channel falls back
    // to plain bytes.
    for (const bool noCurves : {false, true}) {
        options.noCurves = noCurves;
        ASSERT_TRUE(compile());
        const IdataFile back = readBack();
        const auto& ch = back.universes.at(0).channels;
        ASSERT_EQ(ch.size(), 8u);
        EXPECT_EQ(ch[0].levels, plainBytes);
        EXPECT_EQ(ch[1].levels, noCurves ? plainBytes : curvedBytes);
        const std::vector<std::pair<std::string, Bytes>> expected = {
            {"rgb, RGB-R", {100, 200, 0, 200, 0, 100, 100, 100}}, {"rgb, RGB-G", {50, 100, 0, 100, 0, 50, 50, 50}},
            {"rgb, RGB-B", {25, 50, 0, 50, 0, 25, 25, 25}},       {"grb, RGB-R", {50, 100, 0, 100, 0, 50, 50, 50}},
            {"grb, RGB-G", {100, 200, 0, 200, 0, 100, 100, 100}}, {"grb, RGB-B", {25, 50, 0, 50, 0, 25, 25, 25}}};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(ch[2 + i].chanInfo, expected[i].first);
            // Channel numbers follow slot positions 3 to 8.
            EXPECT_EQ(ch[2 + i].channelNumber, 3 + i);
            EXPECT_EQ(ch[2 + i].levels, expected[i].second) << expected[i].first;
        }
    }
}

TEST_F(CompileTest, CompiledBytesAreTheLiveOutputsRgbCurvesIncluded) {
    // What is rehearsed is what the show sends: every slot's byte, cell by cell, from the
    // compile and from live output, with single and RGB curves, GRB wiring and a multi-DMX
    // universe.
    cells(6);
    // Half maps 255 to 128 and 127 to 60. Up maps 0 to 9 and 50 to 200.
    std::ofstream(options.dimmingCurves / "Half.vxoDC")
        << "<VXO_DimmingData>\n<DimmingData>\n<Sequence-Controller>255-128</Sequence-Controller>\n"
           "<Sequence-Controller>127-60</Sequence-Controller>\n</DimmingData>\n</VXO_DimmingData>\n";
    std::ofstream(options.dimmingCurves / "Up.vxoDC")
        << "<VXO_DimmingData>\n<DimmingData>\n<Sequence-Controller>0-9</Sequence-Controller>\n"
           "<Sequence-Controller>50-200</Sequence-Controller>\n</DimmingData>\n</VXO_DimmingData>\n";
    // The RGB curve names one curve per colour: red through Half, green through none, blue through
    // Up.
    std::ofstream(options.dimmingCurves / "Warm.vxoRGBDC") << "RGBDC\nR 0 Half.vxoDC\nG 1 \nB 0 Up.vxoDC\n";
    const std::vector<float> levels{100, 50, 0, 100, 20, 75};
    // Covers white, a colour with no green, and partial components; for example 0x003264FF is red
    // 255, green 100, blue 50.
    const std::vector<std::uint32_t> colors{0x00FFFFFF, 0x00FFFFFF, 0x00FF00FF, 0x003264FF, 0x00FFFFFF, 0x000080FF};
    RawChan& single = channel("single", levels, 1);
    single.h_DimmingCurve = "Half.vxoDC";
    RawChan& rgb = channel("rgb", levels, 2, 1, colors);
    rgb.h_DimmingCurve = "Warm.vxoRGBDC";
    RawChan& grb = channel("grb", levels, 5, 1, colors);
    grb.h_DimmingCurve = "Warm.vxoRGBDC";
    grb.h_GRB = 1;
    RawChan& plain = channel("plain", levels, 8, 1, {});
    universe(1, 2, 2, {&single, &rgb, &rgb, &rgb, &grb, &grb, &grb, &plain, &plain, &plain});
    // Universe 20 has one empty slot, so it writes four channels.
    universe(20, 2, 2, {&rgb, &rgb, &rgb, nullptr, &single}).h_MultiDmxGroup = 1;
    session.document().OutPutsValidated_ReadyForTransmission = 1;

    for (const bool noCurves : {false, true}) {
        SCOPED_TRACE(noCurves);
        options.noCurves = noCurves;
        ASSERT_TRUE(compile());
        const IdataFile back = readBack();
        // With curves off, the snapshot gets an empty lookup, so both sides skip curves alike.
        const CurveLookup curves = noCurves ? CurveLookup{} : curvesFromFiles(options.dimmingCurves, {});
        const auto live = buildSnapshot(session.document(), session.channels(), session.tables(), curves);
        ASSERT_EQ(live->universes.size(), back.universes.size());
        std::size_t compared = 0;
        for (std::size_t u = 0; u < back.universes.size(); ++u) {
            const UniversePlan& plan = live->universes[u];
            for (std::uint32_t cell = 0; cell < 6; ++cell) {
                std::vector<std::uint8_t> bytes(plan.slots.size());
                // Fills the bytes that live output would send for this cell, indexed by slot.
                editorChannelBytes(plan, live->channels, cell, {}, bytes);
                for (const IdataChannel& c : back.universes[u].channels) {
                    SCOPED_TRACE(c.chanInfo + " cell " + std::to_string(cell));
                    // Channel numbers are 1-based slot positions, hence the minus one.
                    EXPECT_EQ(c.levels.at(cell), bytes.at(c.channelNumber - 1));
                    ++compared;
                }
            }
        }
        // Six cells times ten channels in universe 1 plus four in universe 20, proving no channel
        // was skipped.
        EXPECT_EQ(compared, 6u * (10 + 4));
    }
    // The RGB channel's red goes through Half, its green stays linear, its blue goes through Up.
    options.noCurves = false;
    ASSERT_TRUE(compile());
    const IdataFile curved = readBack();
    const auto& rgbBytes = curved.universes.at(0).channels;
    // Red: full level through Half gives 128 and 127 gives 60. The 20 and 75 percent bytes (51,
    // 191) have no entry in Half and pass unchanged.
    EXPECT_EQ(rgbBytes.at(1).levels, (std::vector<std::uint8_t>{128, 60, 0, 128, 51, 191}));
    // Green stays linear: level 100 of green 100 gives 100, and 75 percent of 128 gives 96.
    EXPECT_EQ(rgbBytes.at(2).levels, (std::vector<std::uint8_t>{255, 127, 0, 100, 51, 96}));
    // Blue goes through Up: a zero byte becomes 9, and blue 50 at full level becomes 200.
    EXPECT_EQ(rgbBytes.at(3).levels, (std::vector<std::uint8_t>{255, 127, 9, 200, 51, 9}));
}

TEST_F(CompileTest, CellsGoInBlocksOfFifty) {
    for (const std::uint32_t n : {0u, 1u, 50u, 120u}) {
        cells(n);
        session.tables().universes.clear();
        std::vector<float> levels(n);
        for (std::uint32_t i = 0; i < n; ++i)
            levels[i] = static_cast<float>(i % 101);
        universe(1, 2, 2, {&channel("c", levels)});
        ASSERT_TRUE(compile());
        const std::string t = text();
        std::vector<std::string> starts;
        std::vector<std::size_t> lengths;
        // Each block is "start-" followed by two hex digits and a comma per cell, so the text
        // after the dash divided by 3 is the block's cell count.
        for (std::size_t p = t.find("<Block>"); p != std::string::npos; p = t.find("<Block>", p + 1)) {
            const std::size_t dash = t.find('-', p);
            starts.push_back(t.substr(p + 7, dash - p - 7));
            lengths.push_back((t.find("</Block>", p) - dash - 1) / 3);
        }
        // 0 cells write no block. 120 cells give blocks starting at cells 0, 50 and 100, holding
        // 50, 50 and 20 cells.
        const std::vector<std::vector<std::string>> wantStarts = {{}, {"0"}, {"0"}, {"0", "50", "100"}};
        const std::vector<std::vector<std::size_t>> wantLengths = {{}, {1}, {50}, {50, 50, 20}};
        const std::size_t k = n == 0 ? 0 : n == 1 ? 1 : n == 50 ? 2 : 3;
        EXPECT_EQ(starts, wantStarts[k]) << n;
        EXPECT_EQ(lengths, wantLengths[k]) << n;
        const auto back = readBack();
        std::vector<std::uint8_t> want;
        for (float l : levels)
            want.push_back(static_cast<std::uint8_t>(static_cast<int>(l * 255.0f / 100.0f)));
        EXPECT_EQ(back.universes.at(0).channels.at(0).levels, want);
    }
}

TEST_F(CompileTest, MultiDmxE131SplitsIntoUniversesOf512) {
    cells(2);
    // Arch is an RGB channel whose cell 0 colour 0x102030 is red 0x30, green 0x20, blue 0x10; its
    // cell 1 colour 0x0000FF is pure red.
    RawChan& arch = channel("Arch", {100, 50}, 1, 1, {0x102030, 0x0000FF});
    std::vector<const RawChan*> slots{&arch, &arch, &arch};
    // 3 RGB slots plus 997 channels make 1000 slots. These channels have controller number 0, yet
    // are numbered by slot position.
    for (int i = 0; i < 997; ++i)
        slots.push_back(&channel("c" + std::to_string(i), {static_cast<float>(i % 100), 100}, 0));
    slots[600] = nullptr; // an empty slot writes nothing but keeps the numbering
    UniverseRecord& u = universe(5, 2, 2, slots);
    // A grouped E1.31 universe over 512 slots splits. Slots 1 to 512 stay in universe 5, and slots
    // 513 to 1000 go to universe 6 as 488 slots.
    u.h_MultiDmxGroup = 1;
    universe(kControlUniverse, 0, 0, {});
    const auto r = compile();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->universes, 3u);
    // The split universes are written without the group mark.
    EXPECT_EQ(text().find("<h_MultiDmxGroup>1"), std::string::npos);
    const IdataFile back = readBack();
    ASSERT_EQ(back.universes.size(), 3u);
    const IdataUniverse& a = back.universes[0];
    const IdataUniverse& b = back.universes[1];
    EXPECT_EQ(a.number, 5u);
    EXPECT_EQ(b.number, 6u);
    EXPECT_EQ(a.channelsInUniverse, 512u);
    EXPECT_EQ(b.channelsInUniverse, 488u);
    EXPECT_FALSE(a.multiDmxGroup);
    ASSERT_EQ(a.channels.size(), 512u);
    // There are 488 slots but only 487 channels, since slot 601 (slot 89 of universe 6) is empty.
    ASSERT_EQ(b.channels.size(), 487u);
    EXPECT_EQ(a.channels[0].chanInfo, "Arch, Normal");
    // Full level gives the colour's red 0x30; cell 1's red 0xFF at 50 percent gives 0x7F.
    EXPECT_EQ(a.channels[0].levels, (std::vector<std::uint8_t>{0x30, 0x7F}));
    EXPECT_EQ(a.channels[1].levels, (std::vector<std::uint8_t>{0x20, 0}));
    EXPECT_EQ(a.channels[2].levels, (std::vector<std::uint8_t>{0x10, 0}));
    EXPECT_EQ(a.channels[3].chanInfo, "c0, Normal");
    EXPECT_EQ(a.channels[511].channelNumber, 512u);
    EXPECT_EQ(b.channels[0].channelNumber, 1u);
    // Slot 513 holds c509, since c0 sits in slot 4.
    EXPECT_EQ(b.channels[0].chanInfo, "c509, Normal");
    EXPECT_EQ(b.channels[88].channelNumber, 90u); // slot 600 was empty
    EXPECT_EQ(b.channels.back().channelNumber, 488u);
    // The control universe follows the split pair.
    EXPECT_EQ(back.universes[2].transport, "CONTROL");
}

TEST_F(CompileTest, ControlCellsCarryTriggerNumbers) {
    cells(5);
    TriggerList& triggers = session.tables().triggers;
    // Cells name triggers by key; keys 11, 22 and 33 become trigger numbers 1, 2 and 3.
    for (GuidKey k : {11u, 22u, 33u})
        triggers.append({k, "t" + std::to_string(k), "f", "", 0, 0, 0});
    RawChan& control = channel("Triggers", {}, 1);
    control.ChanEffects.resize(5);
    // Key 22 compiles to trigger number 2. Key 99 matches no trigger and gives 0.
    control.ChanEffects.set(1, 22);
    control.ChanEffects.set(3, 99); // names no trigger
    universe(kControlUniverse, 0, 0, {&control});
    ASSERT_TRUE(compile());
    const IdataFile back = readBack();
    EXPECT_EQ(back.triggers.at(1).substr(0, 5), "2,t22");
    EXPECT_EQ(back.universes.at(0).channels.at(0).levels, (std::vector<std::uint8_t>{0, 2, 0, 0, 0}));
    EXPECT_NE(text().find("<Block>0-00,02,00,00,00,</Block>"), std::string::npos);

    // Adds 253 more to reach 256 triggers, which the compile must refuse.
    for (GuidKey k = 100; k < 353; ++k)
        triggers.append({k, "x", "f", "", 0, 0, 0});
    ASSERT_EQ(triggers.triggers().size(), 256u);
    // Removing the earlier output first lets folderFiles show that the refused compile leaves no
    // file at all.
    std::filesystem::remove(file);
    std::filesystem::remove(checksumFileOf(file));
    const auto refused = compile();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kTooManyTriggers);
    EXPECT_TRUE(folderFiles().empty());
}

// Cancels once the compile has written a number of channels.
class CancelAfter final : public Progress {
public:
    explicit CancelAfter(std::uint64_t n) : m_n(n) {}
    void begin(std::string_view, std::uint64_t) override {}
    // Remembers the last count the compile reported; cancelled() turns true once it reaches the
    // limit.
    void step(std::uint64_t done, std::string_view) override { m_done = done; }
    void end() override {}
    bool cancelled() const override { return m_done >= m_n; }

private:
    std::uint64_t m_n;
    std::uint64_t m_done = 0;
};

TEST_F(CompileTest, FailureOrCancelLeavesTheFinalNamesAsTheyWere) {
    // Old contents at the final names, which each failing compile must leave in place.
    std::ofstream(file) << "old show";
    std::ofstream(checksumFileOf(file)) << "old sum";
    const RawChan& a = channel("a", {1, 2, 3});
    const RawChan& b = channel("b", {1, 2, 3}, 2);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::uint64_t cancelAfter;
        std::string message;
        bool cancelled;
    };
    // The cancel case stops after the first channel written. The other case puts b in a COM
    // universe on port 7, which is not in the port table.
    const std::vector<Case> cases = {
        {"cancel", [&] { universe(1, 2, 2, {&a, &b}); }, 1, std::string(kExportCancelled), true},
        {"missing COM port",
         [&] {
             universe(1, 2, 2, {&a});
             universe(2, 1, 1, {&b}).h_Comport = 7;
         },
         99, "Failed Acquiring COM Port 7 Pointer", false},
    };
    for (const Case& c : cases) {
        session.tables().universes.clear();
        c.arrange();
        CancelAfter p(c.cancelAfter);
        const auto r = compile(p);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(r.error().cancelled, c.cancelled);
        // Only the two final names remain, so no temporary file is left behind.
        EXPECT_EQ(folderFiles(), (std::vector<std::string>{"Show.vxoIdata", "Show.vxoIdata.sha256"})) << c.what;
        EXPECT_EQ(text(), "old show");
    }
    // A folder that does not exist makes opening the export file fail.
    file = dir / "missing" / "Show.vxoIdata";
    const auto r = compile();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Failed to Open Export File " + file.string());
}

TEST_F(CompileTest, LongLinesReachTheFileWhole) {
    // Names longer than the writer's whole buffer, and lines that do not fit what is left.
    const std::string huge = std::string(70000, 'n') + "&";
    universe(1, 2, 2, {&channel(std::string(60000, 'm'), {1, 2, 3}), &channel(huge, {4, 5, 6}, 2)});
    ASSERT_TRUE(compile());
    const IdataFile back = readBack();
    const auto& ch = back.universes.at(0).channels;
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0].chanInfo, std::string(60000, 'm') + ", Normal");
    EXPECT_EQ(ch[1].chanInfo, huge + ", Normal");
    // 4, 5 and 6 percent truncate to 10, 12 and 15.
    EXPECT_EQ(ch[1].levels, (std::vector<std::uint8_t>{10, 12, 15}));
}

TEST_F(CompileTest, ChecksumBesideTheFileMatchesAndCatchesChanges) {
    universe(1, 2, 2, {&channel("a", {1, 2, 3})});
    const auto r = compile();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sha256, sha256OfFile(file).value());
    EXPECT_EQ(r->bytes, std::filesystem::file_size(file));
    // The checksum file uses the sha256sum line form: the hash, two spaces, then the file's bare
    // name.
    EXPECT_EQ(readWholeFile(checksumFileOf(file)).value(), r->sha256 + "  Show.vxoIdata\n");
    EXPECT_TRUE(verifyIdataFile(file));

    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string says;
    };
    // Each case starts from a fresh compile, then spoils the file or its checksum in one way.
    const std::vector<Case> cases = {
        {"changed", [&] { std::ofstream(file, std::ios::app) << " "; }, "content differs from its checksum"},
        {"other name",
         [&] { std::ofstream(checksumFileOf(file)) << sha256sumLine(r->sha256, "Other.vxoIdata"); },
         "names Other.vxoIdata"},
        {"garbled", [&] { std::ofstream(checksumFileOf(file)) << "nonsense\n"; }, "not a sha256sum line"},
        {"missing", [&] { std::filesystem::remove(checksumFileOf(file)); }, "missing"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(compile());
        c.spoil();
        const auto v = verifyIdataFile(file);
        ASSERT_FALSE(v) << c.what;
        EXPECT_NE(v.error().find(c.says), std::string::npos) << v.error();
    }
}

} // namespace
} // namespace vxo
