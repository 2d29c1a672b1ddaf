#include "seqfile/XmlSequence.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/RecordingProgress.h"
#include "support/StoreDigest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

namespace fs = std::filesystem;

struct App {
    FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    ScriptedPrompts prompts;
    Session session;
    EffectStore store{prompts};
    test::RecordingProgress progress;
    explicit App(const fs::path& home) : session(home, clock, prompts) {}
    ~App() { store.close(); }

    bool import(const fs::path& file, bool effectsFromFile, std::uint32_t maxCells = kMaxXmlCells) {
        XmlImportOptions o;
        o.effectsFromFile = effectsFromFile;
        o.maxCells = maxCells;
        return importXmlSequence(session, store, progress, file, o);
    }
    RawChan& channel(GuidKey key) {
        RawChan* c = session.channels().findByKey(key);
        EXPECT_NE(c, nullptr) << key;
        return *c;
    }
};

EffectData effect(GuidKey key, std::uint16_t cmd, float level) {
    EffectData e;
    e.E_Guid = key;
    e.E_Cmd = cmd;
    e.E_Length = 4;
    e.E_LevelValue = level;
    e.setName("Imported");
    return e;
}

std::string hexOf(const EffectData& e) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : e.toBytes()) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string effectLine(GuidKey leading, const EffectData& e) {
    return "<EffectData>" + std::to_string(leading) + "," + hexOf(e) + "</EffectData>\n";
}

// The render cache another tool leaves beside a sequence.
struct CacheRecord {
    GuidKey key;
    std::vector<float> levels;
    std::vector<std::uint32_t> colours;
};

std::string renderCache(std::string_view syncId, const std::vector<CacheRecord>& records) {
    std::string bytes(50, '\0');
    bytes[0] = 'M';
    bytes.replace(2, syncId.size(), syncId);
    for (const CacheRecord& r : records) {
        std::uint8_t head[24] = {'Z', 'Q'};
        storeLE(head + 8, r.key);
        storeLE(head + 16, static_cast<std::uint32_t>(r.levels.size()));
        storeLE(head + 20, static_cast<std::uint32_t>(r.colours.size()));
        bytes.append(reinterpret_cast<const char*>(head), sizeof head);
        for (float v : r.levels) {
            std::uint8_t b[4];
            storeLE(b, v);
            bytes.append(reinterpret_cast<const char*>(b), 4);
        }
        for (std::uint32_t v : r.colours) {
            std::uint8_t b[4];
            storeLE(b, v);
            bytes.append(reinterpret_cast<const char*>(b), 4);
        }
    }
    return bytes;
}

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Channels: 1001 ordinary (150 cells, preview points), 1002 RGB, 1003 segment parent, 1004 its
// member by parent key, 1005 an old pixel plane with pixels 1006 and 1007, 1008 a special
// channel. No master lighting channel. The groups and sticky channels follow the effects.
std::string sequenceXml(int version, const std::string& effects) {
    return R"(<VXOdata>
<Version>)" +
           std::to_string(version) +
           R"(</Version>
<SaveGuidSyncIDForLoadingOutPutRGB>777</SaveGuidSyncIDForLoadingOutPutRGB>
<DocData>
<h_NumPixelsTimeunit>18</h_NumPixelsTimeunit>
<h_SizeOfDataArrayForAudioAndOutput>200</h_SizeOfDataArrayForAudioAndOutput>
<h_Resolution25MsecUnits>1</h_Resolution25MsecUnits>
<h_WavFN>SHOW.PCM</h_WavFN>
<h_BeatTrackGuid>1002</h_BeatTrackGuid>
<h_GrayScaleLeftPane>-3</h_GrayScaleLeftPane>
<h_BP_Q>7.9</h_BP_Q>
<h_BP_Gain>3</h_BP_Gain>
<h_Hi_Freq>9000.5</h_Hi_Freq>
<DefaultLevel>55.5</DefaultLevel>
<BitMapForPreviewFileName>house.bmp</BitMapForPreviewFileName>
<BitMapForPreviewFileName3>yard.bmp</BitMapForPreviewFileName3>
<h_WhichViewableWorkGroupIsActive>Roof</h_WhichViewableWorkGroupIsActive>
<RDX_Text>Tom &amp; Jerry</RDX_Text>
</DocData>
<RawChannels>
<RawChan><GUID>1001</GUID><Name>Porch</Name><Controller>2</Controller><ControllerChannel>65541</ControllerChannel>
<Color>255</Color><SizeofArrays>150</SizeofArrays><h_DimmingCurve>Soft</h_DimmingCurve><DisplayOrder>7</DisplayOrder>
<NumberOfEffects>3</NumberOfEffects><ChanEffects><Effect_GUID>10,5001</Effect_GUID><Effect_GUID>150,5002</Effect_GUID></ChanEffects>
<h_NumPreviewPoints>30</h_NumPreviewPoints><h_MoveTo>0-10,20|1--5,7|30-1,1|</h_MoveTo><h_LineTo>2-3,4|</h_LineTo>
<h_PenWidth>0-3|23-9|24-1|</h_PenWidth></RawChan>
<RawChan><GUID>1002</GUID><Name>Tree</Name><h_RGB>1</h_RGB><h_GRB>1</h_GRB><h_PreviewDisplayNumber>4</h_PreviewDisplayNumber>
<NumberOfEffects>1</NumberOfEffects><ChanEffects><Effect_GUID>0,5002</Effect_GUID></ChanEffects></RawChan>
<RawChan><GUID>1003</GUID><Name>Roof</Name><h_SegmentChannel>1</h_SegmentChannel>
<ChanSegArray><SegArray_GUID>0,1001</SegArray_GUID><SegArray_GUID>2,1002</SegArray_GUID><SegArray_GUID>10000,1008</SegArray_GUID></ChanSegArray></RawChan>
<RawChan><GUID>1004</GUID><Name>Roof 2</Name><h_SegGuid>1003</h_SegGuid></RawChan>
<RawChan><GUID>1005</GUID><Name>Matrix</Name><h_NumPPChannels>2</h_NumPPChannels>
<NumberOfEffects>3</NumberOfEffects><ChanEffects><Effect_GUID>20,5003</Effect_GUID><Effect_GUID>40,5004</Effect_GUID><Effect_GUID>60,5999</Effect_GUID></ChanEffects></RawChan>
<RawChan><GUID>1006</GUID><Name>Px 1</Name><h_RGB>1</h_RGB><h_PPGuid>1005</h_PPGuid></RawChan>
<RawChan><GUID>1007</GUID><Name>Px 2</Name><h_RGB>1</h_RGB><h_PPGuid>1005</h_PPGuid></RawChan>
<RawChan><GUID>1008</GUID><Name>Fog</Name><h_SpecialChannel>2</h_SpecialChannel></RawChan>
</RawChannels>
<RawEffects>
)" + effects +
           R"(</RawEffects>
<ViewAbleGroups><ViewGroup><GName>Roof</GName><VGChanGuids><GUID>1003</GUID><GUID>1001</GUID></VGChanGuids></ViewGroup></ViewAbleGroups>
<StickyChannels>1002,0,0</StickyChannels>
</VXOdata>
)";
}

// The file's effects: four good ones, one whose record names another key, one with key 0 and
// a second copy of 5001 that must not replace the first.
std::string fileEffects() {
    EffectData ramp = effect(5002, kRampUp, 0);
    ramp.E_StartValue = 10;
    ramp.E_EndValue = 90;
    ramp.E_RGBcolor = 0x00FF00;
    return effectLine(5001, effect(5001, kLevel, 80)) + effectLine(5002, ramp) +
           effectLine(5003, effect(5003, kLevel, 40)) + effectLine(5004, effect(5004, kPixelPlane, 0)) +
           effectLine(5005, effect(5006, kLevel, 1)) + effectLine(0, effect(0, kLevel, 1)) +
           effectLine(5001, effect(5001, kLevel, 10));
}

class XmlSequenceTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path path() const { return dir / "Show.vxo"; }
};

TEST_F(XmlSequenceTest, LoadsDocumentChannelsEffectsCacheAndTables) {
    writeFile(path(), sequenceXml(3, fileEffects()));
    writeFile(dir / "OutPutRgb", renderCache("777", {
                                                        {1002, {10.5f, 20, 30}, {0xFF, 0xFF00, 0xFF0000}},
                                                        {1001, std::vector<float>(200, 7.0f), {}},
                                                        {1008, {1, 2}, {}},
                                                        {4242, {1}, {}},
                                                        {1006, {50}, {0x123456}},
                                                    }));
    App app(dir / "home");
    ASSERT_TRUE(app.import(path(), true)) << app.prompts.messages().back();

    const MyDocument& d = app.session.document();
    EXPECT_EQ(d.Version, 3);
    EXPECT_EQ(d.numberOfTimeCells(), 150u); // lowered to the smallest channel
    EXPECT_EQ(d.h_NumPixelsTimeunit, 18u);
    EXPECT_EQ(d.h_Resolution25MsecUnits, 1);
    EXPECT_TRUE(d.songPresent);
    EXPECT_EQ(d.h_BeatTrackGuid, 1002u);
    EXPECT_EQ(d.h_GrayScaleLeftPane, -3);
    EXPECT_EQ(d.h_BP_Q, 7);
    EXPECT_EQ(d.h_BP_Gain, 3.0);
    EXPECT_EQ(d.h_Hi_Freq, 9000.5);
    EXPECT_EQ(d.DefaultLevel, 55.5f);
    EXPECT_EQ(d.BitMapForPreviewFileName[0], "house.bmp");
    EXPECT_EQ(d.BitMapForPreviewFileName[3], "yard.bmp");
    EXPECT_EQ(d.h_WhichViewableWorkGroupIsActive, "Roof");
    EXPECT_EQ(d.RDX_Text, "Tom & Jerry");
    EXPECT_EQ(d.renderCacheSyncId, 777u);
    EXPECT_EQ(d.sequencePath, path().string());
    EXPECT_TRUE(d.sequenceLoaded);
    EXPECT_FALSE(app.session.flags().loading);
    EXPECT_FALSE(app.session.flags().modified);

    const ChannelTable& t = app.session.channels();
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[8].name, "Master Lighting Control");
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(t[i].displayOrder, i);

    RawChan& porch = app.channel(1001);
    EXPECT_EQ(porch.controllerChannel, 5); // 16 bits kept
    EXPECT_EQ(porch.color, 255u);
    EXPECT_EQ(porch.cellCount, 150u);
    EXPECT_EQ(porch.h_DimmingCurve, "Soft");
    EXPECT_EQ(porch.ChanEffects.at(10), 5001u);
    EXPECT_EQ(porch.ChanEffects.count(), 1u); // cell 150 is past the end
    EXPECT_EQ(porch.h_NumPreviewPoints, 24);
    EXPECT_EQ(porch.h_WhichPreviewBitMapFile, 0);
    EXPECT_EQ(porch.preview->h_MoveTo[0], (PreviewPoint{10, 20}));
    EXPECT_EQ(porch.preview->h_MoveTo[1], (PreviewPoint{-5, 7}));
    EXPECT_EQ(porch.preview->h_LineTo[2], (PreviewPoint{3, 4}));
    EXPECT_EQ(porch.preview->h_PenWidth[0], 3);
    EXPECT_EQ(porch.preview->h_PenWidth[23], 9);

    RawChan& tree = app.channel(1002);
    EXPECT_EQ(tree.cellCount, 150u);
    EXPECT_EQ(tree.h_GRB, 1);
    EXPECT_EQ(tree.h_PreviewDisplayNumber, 4);
    EXPECT_EQ(tree.ChanEffects.at(0), 5002u);

    // Members: two slots from the file (the one past the list's end dropped), then the channel
    // that names this one as its parent, in the first empty slot.
    EXPECT_EQ(app.channel(1003).members.slots(), (std::vector<GuidKey>{1001, 1004, 1002}));
    EXPECT_EQ(app.channel(1004).h_SegGuid, 0u);

    // The old pixel plane now lists its pixels; its ordinary effect was copied onto each of them
    // under new keys, its pixel-plane effect stayed, and the key with no record was cleared.
    RawChan& plane = app.channel(1005);
    EXPECT_TRUE(plane.pixelPlane);
    EXPECT_EQ(plane.h_RGB, 1);
    EXPECT_EQ(plane.members.slots(), (std::vector<GuidKey>{1006, 1007}));
    EXPECT_EQ(plane.ChanEffects.at(40), 5004u);
    EXPECT_EQ(plane.ChanEffects.at(60), 0u);
    std::vector<GuidKey> copies;
    for (GuidKey k : {1006, 1007}) {
        RawChan& px = app.channel(k);
        EXPECT_EQ(px.h_PPGuid, 0u);
        EXPECT_EQ(px.ChanEffects.at(40), 0u);
        const GuidKey copy = px.ChanEffects.at(20);
        EffectData e;
        ASSERT_EQ(app.store.readEffect(copy, e), kStoreOk);
        EXPECT_EQ(e.E_LevelValue, 40.0f);
        EXPECT_NE(copy, 5003u);
        copies.push_back(copy);
    }
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_EQ(app.channel(1006).h_PixelPlaneSubPixelOrder, 1);
    EXPECT_EQ(app.channel(1007).h_PixelPlaneSubPixelOrder, 2);

    // The store holds the file's good effects (the first 5001 wins) and the two copies.
    EXPECT_EQ(app.store.effectCount(), 6u);
    EffectData e;
    ASSERT_EQ(app.store.readEffect(5001, e), kStoreOk);
    EXPECT_EQ(e.E_LevelValue, 80.0f);
    ASSERT_EQ(app.store.readEffect(5002, e), kStoreOk);
    EXPECT_EQ(e.E_RGBcolor, 0x00FF00u);
    EXPECT_NE(app.store.readEffect(5006, e), kStoreOk);

    // The cache filled the channels it named up to their cell counts; the record of an unknown
    // channel ended it, so the pixel after it kept zeros.
    EXPECT_EQ(tree.levels[0], 10.5f);
    EXPECT_EQ(tree.levels[3], 0.0f);
    EXPECT_EQ(tree.colors[2], 0xFF0000u);
    EXPECT_EQ(porch.levels[149], 7.0f);
    EXPECT_EQ(app.channel(1006).levels[0], 0.0f);

    ASSERT_EQ(app.session.tables().groups.size(), 1u);
    EXPECT_EQ(app.session.tables().groups[0].channels(), (std::vector<GuidKey>{1003, 1001}));
    EXPECT_EQ(app.session.tables().sticky[0], 1002u);

    // The third Effect_GUID of the porch is missing; the plane's effect file is not in NutCracker.
    ASSERT_EQ(app.prompts.messages().size(), 2u);
    EXPECT_EQ(app.prompts.messages()[0], std::string(kMissingChannelEffect));
    EXPECT_TRUE(app.prompts.messages()[1].starts_with("Failed to Open PixelPlane Effect File "));
    for (const char* work : {"VXO_WorkingFile", "VXO_EffectsFile", "VXO_Effects"})
        EXPECT_FALSE(fs::exists(dir / work)) << work;
}

TEST_F(XmlSequenceTest, FromVersion4PixelPlanesAreNotConverted) {
    writeFile(path(), sequenceXml(4, fileEffects()));
    App app(dir / "home");
    ASSERT_TRUE(app.import(path(), true));
    EXPECT_TRUE(app.channel(1005).members.slots().empty());
    EXPECT_EQ(app.channel(1006).h_PPGuid, 1005u);
    EXPECT_EQ(app.channel(1005).ChanEffects.at(60), 0u); // its record is missing: rendering drops it
    EXPECT_EQ(app.store.effectCount(), 4u);
}

// The same sequence laid out three ways splits and loads the same.
TEST_F(XmlSequenceTest, IndentedCrLfAndOneLineFilesLoadTheirEffects) {
    const std::string plain = sequenceXml(5, fileEffects());
    std::string crlf;
    for (char c : plain)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    crlf.replace(crlf.find("<RawEffects>"), 0, "   ");
    std::string oneLine;
    for (char c : plain)
        if (c != '\n')
            oneLine += c;
    for (const std::string& text : {crlf, oneLine}) {
        test::TempDir folder;
        writeFile(folder / "Show.vxo", text);
        App app(folder / "home");
        ASSERT_TRUE(app.import(folder / "Show.vxo", true)) << app.prompts.messages().back();
        EXPECT_EQ(app.store.effectCount(), 4u);
        EXPECT_EQ(app.channel(1001).ChanEffects.at(10), 5001u);
        EXPECT_EQ(app.session.tables().groups.size(), 1u);
        EXPECT_EQ(app.channel(1003).name, "Roof");
    }
}

TEST_F(XmlSequenceTest, EffectLinesAreParsedInChunksOf25000) {
    std::string effects;
    const std::string skipped = "<EffectData>0,</EffectData>\n";
    effects.reserve(60001 * skipped.size() + 2000);
    for (int i = 1; i <= 60001; ++i)
        effects += i == 1 || i == 25000 || i == 25001 || i == 60001
                       ? effectLine(9000 + i, effect(9000 + i, kLevel, 1))
                       : skipped;
    writeFile(path(), sequenceXml(5, effects));
    App app(dir / "home");
    ASSERT_TRUE(app.import(path(), true));
    std::vector<std::string> chunks;
    for (const std::string& t : app.progress.titles())
        if (t.starts_with("Total Elements"))
            chunks.push_back(t);
    EXPECT_EQ(chunks,
              (std::vector<std::string>{"Total Elements to Process 25000", "Total Elements to Process 25000",
                                        "Total Elements to Process 10001"}));
    EXPECT_EQ(app.store.effectCount(), 4u);
}

// Seeds the sequence's store with one effect, as an earlier session would have left it.
void seedStore(const fs::path& folder, GuidKey key) {
    ScriptedPrompts prompts;
    EffectStore store(prompts);
    ASSERT_TRUE(store.open(folder, "Show"));
    ASSERT_EQ(store.addEffect(effect(key, kLevel, 50)), kStoreOk);
    store.close();
}

std::vector<std::string> oldDatFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".OldDat")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(XmlSequenceTest, EffectsFromFileReplaceTheStoreAfterKeepingACheckedCopy) {
    seedStore(dir.path(), 4711);
    const std::string before = *readWholeFile(dir / "Show_EFFECT.dat");
    writeFile(path(), sequenceXml(5, fileEffects()));
    App app(dir / "home");
    ASSERT_TRUE(
        openSequence(app.session, app.store, app.progress, path().string(), OpenVariant::EffectsFromFile));
    EXPECT_EQ(app.prompts.entries().front().kind, "question");
    EXPECT_EQ(app.store.effectCount(), 4u);
    EXPECT_FALSE(app.store.readEffect(4711).has_value());
    EXPECT_EQ(oldDatFiles(dir.path()), (std::vector<std::string>{"Show_DICTIONARY_114240_68700.OldDat",
                                                                 "Show_EFFECTS_114240_68700.OldDat",
                                                                 "Show_EFFECT_114240_68700.OldDat"}));
    EXPECT_EQ(*readWholeFile(dir / "Show_EFFECT_114240_68700.OldDat"), before);
}

TEST_F(XmlSequenceTest, WithoutEffectsFromFileTheStoreIsUsedAsItIs) {
    seedStore(dir.path(), 4711);
    // Effect lines that would not even parse are never looked at.
    writeFile(path(), sequenceXml(5, "<EffectData>1,00</Broken>\n" + fileEffects()));
    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, path().string()));
    EXPECT_EQ(app.store.effectCount(), 1u);
    EXPECT_TRUE(app.store.readEffect(4711).has_value());
    EXPECT_TRUE(oldDatFiles(dir.path()).empty());
    // Rendering drops cell keys the store does not hold.
    EXPECT_EQ(app.channel(1001).ChanEffects.at(10), 0u);
}

// Every refusal: its message, nothing loaded, the loading flag down, the store's rows as they
// were and no copy of its files left behind.
TEST_F(XmlSequenceTest, BadFilesGiveTheirMessageAndLeaveTheStoreAlone) {
    const std::string good = sequenceXml(5, fileEffects());
    std::string badChunk = good;
    badChunk.replace(badChunk.find("<EffectData>"), 0, "<EffectData>77,00</EffectDat>\n");
    std::string tooLarge = good;
    tooLarge.replace(tooLarge.find("<SizeofArrays>150"), 17, "<SizeofArrays>9000");
    // Cut after a whole effect line: every line that is left parses.
    const std::string cutInEffects = good.substr(0, good.find("<EffectData>5003"));
    struct Case {
        const char* name;
        std::string text;
        std::string_view message;
    };
    const Case cases[] = {
        {"version 2", sequenceXml(2, fileEffects()), kVersion2Backup},
        {"version 1", sequenceXml(1, fileEffects()), kVersion1Backup},
        {"version as text", "<VXOdata>\n<Version>three</Version>\n</VXOdata>\n", kVersion1Backup},
        {"no version", "<VXOdata>\n<DocData></DocData>\n</VXOdata>\n", kVersionMissing},
        {"other root", "<Other>\n<Version>5</Version>\n</Other>\n", kNotAVxoXmlFile},
        {"malformed", "<VXOdata>\n<Version>5</Version>\n<DocData><h_WavFN>x</DocData>\n</VXOdata>\n",
         kUnableToOpenSequence},
        {"malformed effects", badChunk, kUnableToParseEffects},
        {"cut short in the effects", cutInEffects, kEffectsNotStored},
        {"too many cells", tooLarge, "Unable to Open Sequence - Channel \"Porch\" has 9000 Cells, more than 5000"},
    };
    seedStore(dir.path(), 4711);
    const test::StoreDigest before = test::digestOfStore(dir.path(), "Show");
    ASSERT_EQ(before.count, 1u);
    for (const Case& c : cases) {
        writeFile(path(), c.text);
        {
            App app(dir / "home");
            EXPECT_FALSE(app.import(path(), true, 5000)) << c.name;
            ASSERT_FALSE(app.prompts.messages().empty()) << c.name;
            EXPECT_EQ(app.prompts.messages().back(), c.message) << c.name;
            EXPECT_FALSE(app.session.document().sequenceLoaded) << c.name;
            EXPECT_FALSE(app.session.flags().loading) << c.name;
            EXPECT_FALSE(app.session.flags().modified) << c.name;
            EXPECT_FALSE(app.store.isOpen()) << c.name;
        }
        EXPECT_EQ(test::digestOfStore(dir.path(), "Show"), before) << c.name;
        EXPECT_EQ(oldDatFiles(dir.path()), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(*readWholeFile(path()), c.text) << c.name;
    }
}

TEST_F(XmlSequenceTest, ASecondSequenceIsRefused) {
    writeFile(path(), sequenceXml(5, fileEffects()));
    App app(dir / "home");
    ASSERT_TRUE(app.import(path(), false));
    EXPECT_FALSE(app.import(path(), false));
    EXPECT_EQ(app.prompts.messages().back(), kSequenceAlreadyLoaded);
    EXPECT_TRUE(app.session.document().sequenceLoaded);
}

TEST_F(XmlSequenceTest, ACutShortRenderCacheIsUsedUpToTheCut) {
    writeFile(path(), sequenceXml(5, fileEffects()));
    std::string cache = renderCache("777", {{1002, {1, 2, 3}, {4, 5, 6}}, {1001, {9, 9, 9, 9}, {}}});
    cache.resize(cache.size() - 3);
    writeFile(dir / "OutPutRgb", cache);
    {
        App app(dir / "home");
        ASSERT_TRUE(app.import(path(), false));
        EXPECT_EQ(app.prompts.messages().back(), kRenderCacheCutShort);
        EXPECT_EQ(app.channel(1002).colors[2], 6u);
        EXPECT_EQ(app.channel(1001).levels[0], 0.0f); // the cut record changed nothing
    }
    // A cache made for another sync identifier is not read at all.
    writeFile(dir / "OutPutRgb", renderCache("778", {{1002, {1}, {2}}}));
    App app(dir / "home");
    ASSERT_TRUE(app.import(path(), false));
    EXPECT_EQ(app.channel(1002).levels[0], 0.0f);
}

TEST(XmlEffect, DecodesUpperCaseHexPairsUpToTheFirstOtherCharacter) {
    const EffectData e = effect(5001, kLevel, 80);
    const std::string hex = hexOf(e); // E_Guid in characters 136-151, E_LevelValue in 176-183
    struct Case {
        const char* name;
        std::string text;
        std::optional<float> level; // nullopt: not decoded
    };
    const Case cases[] = {
        {"whole", "5001," + hex, 80.0f},
        {"padded past 254 bytes", "5001," + hex + std::string(200, 'F'), 80.0f},
        {"odd digit count", "5001," + hex + "7", 80.0f},
        {"cut after the key", "5001," + hex.substr(0, 152), 0.0f},
        {"lower case after the key", "5001," + hex.substr(0, 160) + "a" + hex.substr(161), 0.0f},
        {"lower case inside the key", "5001," + hex.substr(0, 137) + "a" + hex.substr(138), std::nullopt},
        {"blank before the hex", "5001, " + hex, std::nullopt},
        {"other key", "5002," + hex, std::nullopt},
        {"key 0", "0," + hex, std::nullopt},
        {"no comma", "5001" + hex, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = decodeXmlEffect(c.text);
        ASSERT_EQ(got.has_value(), c.level.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->E_LevelValue, *c.level) << c.name;
        }
    }
    EXPECT_EQ(*decodeXmlEffect("5001," + hex), e);
}

} // namespace
} // namespace vxo
