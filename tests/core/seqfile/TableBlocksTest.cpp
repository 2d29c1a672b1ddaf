#include "seqfile/TableBlocks.h"
#include "model/ChannelTable.h"
#include "model/MyDocument.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace vxo {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename T> T at(const Bytes& b, std::size_t offset) {
    EXPECT_LE(offset + sizeof(T), b.size());
    return offset + sizeof(T) <= b.size() ? loadLE<T>(b.data() + offset) : T{};
}

std::string textAt(const Bytes& b, std::size_t offset) {
    if (offset >= b.size())
        return "<past end>";
    return std::string(reinterpret_cast<const char*>(b.data() + offset));
}

bool zeros(const Bytes& b, std::size_t from, std::size_t to) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from),
                       b.begin() + static_cast<std::ptrdiff_t>(to), [](std::uint8_t x) { return x == 0; });
}

class TableBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        for (GuidKey k : {101, 102, 103, 104, 105})
            addChannel(k);
    }
    void addChannel(GuidKey key) {
        ChannelSpec s;
        s.key = key;
        s.name = "ch" + std::to_string(key);
        ASSERT_TRUE(channels.add(s, 50));
    }
    std::vector<TableBlock> encode() { return encodeTableBlocks(tables, channels, flags); }
    std::vector<TableBlock> blocksOf(std::uint8_t type) {
        std::vector<TableBlock> out;
        for (auto& b : encode())
            if (b.type == type)
                out.push_back(b);
        return out;
    }
    Bytes only(std::uint8_t type) {
        auto b = blocksOf(type);
        EXPECT_EQ(b.size(), 1u);
        return b.empty() ? Bytes{} : b.front().payload;
    }
    bool decode(std::uint8_t type, const Bytes& payload) {
        return decodeTableBlock(type, payload, loaded, channels, doc);
    }

    SequenceTables tables;
    SequenceTables loaded;
    ChannelTable channels;
    ProcessFlags flags;
    MyDocument doc;
};

TemplateElement templateElement(GuidKey key, std::string name) {
    TemplateElement e;
    e.h_Guid = key;
    e.h_Name = std::move(name);
    e.h_Type = 1;
    e.h_StartValue = 12.5f;
    e.h_EndValue = 87.25f;
    e.h_LevelValue = 50.0f;
    e.h_SpecificValue = 200;
    e.h_Length = 7;
    e.h_NextGuid = key + 1;
    e.h_PrevGuid = 0;
    return e;
}

// Every table filled, every key naming an active channel, so a round trip keeps all of it.
void fill(SequenceTables& t) {
    ASSERT_TRUE(t.templates.append(templateElement(9001, "Chase")));
    TemplateElement second = templateElement(9002, "");
    second.h_Type = 4;
    second.h_PrevGuid = 9001;
    second.h_NextGuid = 0;
    ASSERT_TRUE(t.templates.append(second));
    TemplateElement freed = templateElement(9003, "Old");
    freed.inUse = 0;
    ASSERT_TRUE(t.templates.append(freed));

    ViewGroup g;
    g.name = "Front Yard";
    g.add(103);
    g.add(101);
    t.groups.push_back(g);
    ViewGroup empty;
    empty.name = "Empty";
    t.groups.push_back(empty);

    ASSERT_TRUE(t.comPorts.add({1, 2, 1, 0, 4}));
    ASSERT_TRUE(t.comPorts.add({1, 0, 0, 1, 7}));

    UniverseRecord u;
    u.h_Universe = 3;
    u.h_Transport = 3;
    u.h_Protocol = 10;
    u.h_Comport = 5;
    u.h_FTDI_SerialNumber = "A600ABCD";
    u.h_MultiDmxGroup = 2;
    u.channelKeys = {101, 0, 102, 102, 102};
    ASSERT_TRUE(t.universes.append(u));
    UniverseRecord control;
    control.h_Universe = 64000;
    control.channelKeys = {104};
    ASSERT_TRUE(t.universes.append(control));

    ASSERT_TRUE(t.triggers.append({0x1122334455667788ull, "Fog", "fog.bat", "a,b", 0, 0, 0, 0}));
    ASSERT_TRUE(t.triggers.append({42, "Stop all", "", "", 100, 250, 1, 0}));

    t.mouthPositions.cells[0] = {1, 9, 2, 3, 4, 5, 6, 7, 8, 10};
    t.mouthPositions.cells[19][9] = 10;

    FaceChannels& f = t.mouthChannels[2];
    f.WActive = 1;
    f.MActive = 1;
    f.h_WordG = 104;
    f.h_MouthG = 105;
    ASSERT_TRUE(f.positions[0].assign({101, 102}));
    f.positions[0].h_MouthVactive = 1;
    ASSERT_TRUE(f.positions[9].assign({103}));

    t.videoStarts.forPlayer(1) = "intro.mp4";
    t.videoStarts.forPlayer(10) = "finale.mp4";
    t.sticky = {105, 0, 101};
}

TEST_F(TableBlocks, SaveOrderIsByTypeWithOneBlockPerRecord) {
    fill(tables);
    std::vector<std::uint8_t> types;
    for (const auto& b : encode())
        types.push_back(b.type);
    EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
    auto count = [&](std::uint8_t t) {
        return std::count(types.begin(), types.end(), t);
    };
    EXPECT_EQ(count(kTemplateBlock), 2); // the freed slot is not saved
    EXPECT_EQ(count(kViewGroupBlock), 2);
    EXPECT_EQ(count(kComPortBlock), 2);
    EXPECT_EQ(count(kXmitBlock), 2);
    EXPECT_EQ(count(kTriggerBlock), 2);
    EXPECT_EQ(count(kMouthPositionBlock), 20); // one per face slot
    EXPECT_EQ(count(kMouthChannelBlock), 20);
    EXPECT_EQ(count(kVideoStartBlock), 2);
    EXPECT_EQ(count(kStickyBlock), 1);
}

TEST_F(TableBlocks, FixedLayoutsMatchGoldenBytes) {
    ASSERT_TRUE(tables.comPorts.add({1, 2, 1, 0, 0x0304}));
    tables.sticky = {0x0102030405060708ull, 0, 0xFF};
    tables.videoStarts.forPlayer(3) = "v.avi";
    Bytes port = {0x04, 0x03, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes sticky(34, 0);
    std::memcpy(sticky.data(), "\x08\x07\x06\x05\x04\x03\x02\x01", 8);
    sticky[16] = 0xFF;
    Bytes video = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'v', '.', 'a', 'v', 'i', 0};
    EXPECT_EQ(only(kComPortBlock), port);
    EXPECT_EQ(only(kStickyBlock), sticky);
    EXPECT_EQ(only(kVideoStartBlock), video);
}

TEST_F(TableBlocks, TemplateLayout) {
    ASSERT_TRUE(tables.templates.append(templateElement(0xA1B2C3D4E5F60718ull, "Pulse")));
    Bytes p = only(kTemplateBlock);
    ASSERT_EQ(p.size(), 57u + 5);
    EXPECT_EQ(at<std::uint64_t>(p, 0), 0xA1B2C3D4E5F60718ull);
    EXPECT_EQ(at<std::uint16_t>(p, 8), 1);
    EXPECT_EQ(at<float>(p, 10), 12.5f);
    EXPECT_EQ(at<float>(p, 14), 87.25f);
    EXPECT_EQ(at<float>(p, 18), 50.0f);
    EXPECT_EQ(at<std::uint16_t>(p, 22), 200);
    EXPECT_EQ(at<std::uint16_t>(p, 24), 7);
    EXPECT_EQ(at<std::uint64_t>(p, 26), 0xA1B2C3D4E5F60719ull);
    EXPECT_EQ(at<std::uint64_t>(p, 34), 0u);
    EXPECT_EQ(at<std::uint32_t>(p, 42), 0u);
    EXPECT_TRUE(zeros(p, 46, 56));
    EXPECT_EQ(textAt(p, 56), "Pulse");
}

TEST_F(TableBlocks, GroupLayoutKeepsOnlyActiveChannels) {
    channels.findByKey(102)->active = 0;
    ViewGroup g;
    g.name = "Roof";
    for (GuidKey k : {104, 102, 999, 101})
        g.add(k); // 102 inactive and 999 unknown are not written
    tables.groups.push_back(g);
    Bytes p = only(kViewGroupBlock);
    ASSERT_EQ(p.size(), 23u + 4 + 16);
    EXPECT_EQ(at<std::uint32_t>(p, 0), 2u);
    EXPECT_EQ(at<std::uint32_t>(p, 4), 0u);
    EXPECT_EQ(at<std::uint32_t>(p, 8), 5u);
    EXPECT_TRUE(zeros(p, 12, 22));
    EXPECT_EQ(textAt(p, 22), "Roof");
    EXPECT_EQ(at<std::uint64_t>(p, 27), 104u);
    EXPECT_EQ(at<std::uint64_t>(p, 35), 101u);
}

TEST_F(TableBlocks, UniverseLayoutAndKeysLeftOutAfterChannelChanges) {
    UniverseRecord u;
    u.h_Universe = 64000;
    u.h_Transport = 2;
    u.h_Protocol = 3;
    u.h_Comport = 9;
    u.h_FTDI_SerialNumber = "SN1";
    u.h_MultiDmxGroup = 0xBEEF;
    u.channelKeys = {101, 0, 102};
    ASSERT_TRUE(tables.universes.append(u));

    Bytes p = only(kXmitBlock);
    ASSERT_EQ(p.size(), 80u + 4 + 24);
    EXPECT_EQ(at<std::uint32_t>(p, 0), 64000u);
    EXPECT_EQ(at<std::uint32_t>(p, 4), 2u);
    EXPECT_EQ(at<std::uint32_t>(p, 8), 3u);
    EXPECT_EQ(at<std::uint32_t>(p, 12), 9u);
    EXPECT_EQ(at<std::uint32_t>(p, 16), 3u);
    EXPECT_EQ(at<std::uint16_t>(p, 20), 0xBEEF);
    EXPECT_EQ(at<std::uint32_t>(p, 22), 0u);
    EXPECT_EQ(at<std::uint32_t>(p, 26), 4u);
    EXPECT_TRUE(zeros(p, 30, 80));
    EXPECT_EQ(textAt(p, 80), "SN1");
    EXPECT_EQ(at<std::uint64_t>(p, 84), 101u);
    EXPECT_EQ(at<std::uint64_t>(p, 92), 0u);
    EXPECT_EQ(at<std::uint64_t>(p, 100), 102u);

    flags.channelsChanged = true;
    Bytes changed = only(kXmitBlock);
    ASSERT_EQ(changed.size(), 84u);
    EXPECT_EQ(at<std::uint32_t>(changed, 16), 0u);
    EXPECT_EQ(at<std::uint32_t>(changed, 26), 0u);
    ASSERT_TRUE(decode(kXmitBlock, changed));
    EXPECT_TRUE(loaded.universes.records()[0].channelKeys.empty());
}

TEST_F(TableBlocks, TriggerLayout) {
    ASSERT_TRUE(tables.triggers.append({0x1122334455667788ull, "Fog", "fog.bat", "a,b", 3, 250, 1, 7}));
    Bytes p = only(kTriggerBlock);
    ASSERT_EQ(p.size(), 42u + 4 + 8 + 4);
    EXPECT_EQ(at<std::uint32_t>(p, 0), 0x55667788u);
    EXPECT_EQ(at<std::uint32_t>(p, 4), 0x11223344u);
    EXPECT_EQ(at<std::uint32_t>(p, 8), 3u);
    EXPECT_EQ(at<std::uint32_t>(p, 12), 250u);
    EXPECT_EQ(at<std::uint32_t>(p, 16), 1u);
    EXPECT_EQ(at<std::uint32_t>(p, 20), 0u);
    EXPECT_EQ(at<std::uint32_t>(p, 24), 4u);
    EXPECT_EQ(at<std::uint32_t>(p, 28), 12u);
    EXPECT_TRUE(zeros(p, 32, 42));
    EXPECT_EQ(textAt(p, 42), "Fog");
    EXPECT_EQ(textAt(p, 46), "fog.bat");
    EXPECT_EQ(textAt(p, 54), "a,b");
}

TEST_F(TableBlocks, MouthLayouts) {
    tables.mouthPositions.cells[5] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    FaceChannels& f = tables.mouthChannels[5];
    f.WActive = 1;
    f.MActive = 0;
    f.h_WordG = 0x0A0B0C0D0E0F1011ull;
    f.h_MouthG = 105;
    ASSERT_TRUE(f.positions[1].assign({101, 0, 102})); // the cleared key is not stored
    f.positions[1].h_MouthVactive = 1;
    ASSERT_TRUE(f.positions[3].assign({103}));

    auto positions = blocksOf(kMouthPositionBlock);
    ASSERT_EQ(positions.size(), 20u);
    const Bytes& mp = positions[5].payload;
    ASSERT_EQ(mp.size(), 58u);
    EXPECT_EQ(at<std::uint16_t>(mp, 0), 10);
    EXPECT_EQ(at<std::uint16_t>(mp, 2), 5);
    EXPECT_EQ(at<std::uint32_t>(mp, 4), 0u);
    EXPECT_TRUE(zeros(mp, 8, 18));
    for (std::size_t c = 0; c < 10; ++c)
        EXPECT_EQ(at<std::uint32_t>(mp, 18 + 4 * c), c + 1);

    auto faces = blocksOf(kMouthChannelBlock);
    ASSERT_EQ(faces.size(), 20u);
    EXPECT_EQ(faces[0].payload.size(), 232u);
    const Bytes& mc = faces[5].payload;
    ASSERT_EQ(mc.size(), 232u + 24);
    EXPECT_EQ(at<std::uint16_t>(mc, 0), 1);
    EXPECT_EQ(at<std::uint16_t>(mc, 2), 0);
    EXPECT_EQ(at<std::uint64_t>(mc, 4), 0x0A0B0C0D0E0F1011ull);
    EXPECT_EQ(at<std::uint64_t>(mc, 12), 105u);
    EXPECT_EQ(at<std::uint16_t>(mc, 20), 5);
    const std::size_t pos1 = 22 + 20, pos3 = 22 + 60;
    EXPECT_EQ(at<std::uint16_t>(mc, pos1), 3);     // slot count
    EXPECT_EQ(at<std::uint16_t>(mc, pos1 + 2), 1); // usable
    EXPECT_EQ(at<std::uint16_t>(mc, pos1 + 4), 2); // keys stored
    EXPECT_EQ(at<std::uint32_t>(mc, pos1 + 6), 0u);
    EXPECT_TRUE(zeros(mc, pos1 + 10, pos1 + 20));
    EXPECT_EQ(at<std::uint16_t>(mc, pos3 + 4), 1);
    EXPECT_EQ(at<std::uint32_t>(mc, pos3 + 6), 16u);
    EXPECT_TRUE(zeros(mc, 222, 232));
    EXPECT_EQ(at<std::uint64_t>(mc, 232), 101u);
    EXPECT_EQ(at<std::uint64_t>(mc, 240), 102u);
    EXPECT_EQ(at<std::uint64_t>(mc, 248), 103u);
}

TEST_F(TableBlocks, RoundTripKeepsEveryTable) {
    fill(tables);
    auto blocks = encode();
    for (const auto& b : blocks)
        ASSERT_TRUE(decode(b.type, b.payload)) << int(b.type);
    SequenceTables expected = tables;
    // Freed template slots are not saved; the loaded table has only the used ones.
    TemplateTable used;
    for (const auto& e : tables.templates.slots())
        if (e.inUse)
            used.append(e);
    expected.templates = used;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(doc.OutPutsValidated_ReadyForTransmission, 1);

    // And saving what was loaded gives the same bytes again.
    SequenceTables first = loaded;
    tables = first;
    auto again = encode();
    ASSERT_EQ(again.size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(again[i].payload, blocks[i].payload) << i;
}

TEST_F(TableBlocks, EveryTruncationFails) {
    fill(tables);
    for (const auto& b : encode()) {
        for (std::size_t n = 0; n < b.payload.size(); ++n) {
            SequenceTables before = loaded;
            Bytes cut(b.payload.begin(), b.payload.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(decode(b.type, cut)) << int(b.type) << " cut to " << n;
            EXPECT_EQ(loaded, before) << int(b.type); // nothing half-read is kept
        }
    }
}

TEST_F(TableBlocks, PayloadsMayFillTheReaderBufferButNotMore) {
    fill(tables);
    struct Case {
        std::uint8_t type;
        std::size_t buffer;
    };
    const Case cases[] = {{kTemplateBlock, 2000},       {kViewGroupBlock, 45000}, {kComPortBlock, 1000},
                          {kXmitBlock, 50000},          {kTriggerBlock, 2000},    {kMouthPositionBlock, 1000},
                          {kMouthChannelBlock, 100000}, {kVideoStartBlock, 500},  {kStickyBlock, 100}};
    for (const Case& c : cases) {
        Bytes p = blocksOf(c.type).front().payload;
        p.resize(c.buffer, 0xEE); // unused bytes are ignored
        EXPECT_TRUE(decode(c.type, p)) << int(c.type);
        p.push_back(0);
        EXPECT_FALSE(decode(c.type, p)) << int(c.type);
    }
}

TEST_F(TableBlocks, OffsetsAndCountsPastThePayloadFail) {
    fill(tables);
    struct Case {
        std::uint8_t type;
        std::size_t field; // offset of the u32 (or u16) to corrupt
        std::uint32_t value;
        bool wide = true;
    };
    const Case cases[] = {
        {kTemplateBlock, 42, 6},                                   // name starts at its own terminator's end
        {kTemplateBlock, 42, 0xFFFFFFFF}, {kViewGroupBlock, 0, 3}, // one key more than present
        {kViewGroupBlock, 0, 0xFFFFFFFF}, {kViewGroupBlock, 8, 0xFFFFFFF0},
        {kViewGroupBlock, 4, 100},        {kXmitBlock, 16, 6},
        {kXmitBlock, 16, 0xFFFFFFFF},     {kXmitBlock, 26, 0xFFFFFFFF},
        {kXmitBlock, 22, 1000},           {kTriggerBlock, 28, 1000},
        {kTriggerBlock, 20, 0xFFFFFFFF},  {kMouthPositionBlock, 0, 11, false},
        {kMouthPositionBlock, 4, 4},      {kVideoStartBlock, 2, 200},
    };
    for (const Case& c : cases) {
        Bytes p = blocksOf(c.type).front().payload;
        if (c.wide)
            storeLE<std::uint32_t>(p.data() + c.field, c.value);
        else
            storeLE<std::uint16_t>(p.data() + c.field, static_cast<std::uint16_t>(c.value));
        EXPECT_FALSE(decode(c.type, p)) << int(c.type) << " field " << c.field;
    }
}

TEST_F(TableBlocks, MouthChannelEntriesAreCheckedAgainstTheKeyArea) {
    fill(tables);
    const Bytes good = blocksOf(kMouthChannelBlock)[2].payload;
    struct Edit {
        std::size_t offset;
        std::uint16_t value;
    };
    const std::size_t pos0 = 22, pos9 = 22 + 9 * 20;
    const std::vector<std::vector<Edit>> cases = {
        {{pos0 + 4, 3}},            // more keys stored than slots
        {{pos0 + 6, 9}},            // key offset past the key area's end
        {{pos9, 2}, {pos9 + 4, 2}}, // the last position's second key is missing
    };
    for (const auto& edits : cases) {
        Bytes p = good;
        for (const Edit& e : edits)
            storeLE<std::uint16_t>(p.data() + e.offset, e.value);
        EXPECT_FALSE(decode(kMouthChannelBlock, p)) << edits.front().offset;
    }
    // Fewer keys stored than slots: the rest of the slots stay empty.
    Bytes p = good;
    storeLE<std::uint16_t>(p.data() + pos0, 4);
    ASSERT_TRUE(decode(kMouthChannelBlock, p));
    EXPECT_EQ(loaded.mouthChannels[2].positions[0].channels(), (std::vector<GuidKey>{101, 102, 0, 0}));
}

TEST_F(TableBlocks, TextsMustBeTerminatedInsideThePayload) {
    tables.videoStarts.forPlayer(2) = "clip";
    ASSERT_TRUE(tables.templates.append(templateElement(1, "Name")));
    for (std::uint8_t type : {kVideoStartBlock, kTemplateBlock}) {
        Bytes p = blocksOf(type).front().payload;
        p.back() = 'X';
        EXPECT_FALSE(decode(type, p)) << int(type);
    }
}

TEST_F(TableBlocks, FacesOfTwentyOrMoreAreIgnored) {
    fill(tables);
    Bytes positions = blocksOf(kMouthPositionBlock)[0].payload;
    Bytes mouths = blocksOf(kMouthChannelBlock)[2].payload;
    for (std::uint16_t face : {20, 21, 0xFFFF}) {
        storeLE<std::uint16_t>(positions.data() + 2, face);
        storeLE<std::uint16_t>(mouths.data() + 20, face);
        EXPECT_TRUE(decode(kMouthPositionBlock, positions));
        EXPECT_TRUE(decode(kMouthChannelBlock, mouths));
    }
    EXPECT_EQ(loaded, SequenceTables{});
}

TEST_F(TableBlocks, MouthPositionsOutOfRangeReadAsUnassigned) {
    tables.mouthPositions.cells[4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes p = blocksOf(kMouthPositionBlock)[4].payload;
    storeLE<std::uint32_t>(p.data() + 18, 11);
    storeLE<std::uint32_t>(p.data() + 22, 0xFFFFFFFF);
    ASSERT_TRUE(decode(kMouthPositionBlock, p));
    const std::array<std::uint8_t, 10> expected{0, 0, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(loaded.mouthPositions.cells[4], expected);
}

TEST_F(TableBlocks, UniverseKeysOfMissingChannelsGiveEmptySlots) {
    UniverseRecord u;
    u.h_Universe = 1;
    u.channelKeys = {101, 777, 0, 105};
    ASSERT_TRUE(tables.universes.append(u));
    Bytes p = only(kXmitBlock);
    EXPECT_EQ(doc.OutPutsValidated_ReadyForTransmission, 0);
    ASSERT_TRUE(decode(kXmitBlock, p));
    EXPECT_EQ(loaded.universes.records()[0].channelKeys, (std::vector<GuidKey>{101, 0, 0, 105}));
    EXPECT_EQ(doc.OutPutsValidated_ReadyForTransmission, 1);
}

TEST_F(TableBlocks, LargeGroupIsSizedToItsKeys) {
    ViewGroup g;
    g.name = "All";
    for (GuidKey k = 1; k <= ViewGroup::kMaxChannels; ++k) {
        addChannel(1000 + k);
        ASSERT_TRUE(g.add(1000 + k));
    }
    EXPECT_FALSE(g.add(99));
    tables.groups.push_back(g);
    Bytes p = only(kViewGroupBlock);
    EXPECT_EQ(p.size(), 80022u + 4);
    ASSERT_TRUE(decode(kViewGroupBlock, p));
    EXPECT_EQ(loaded.groups.at(0), g);

    // One key more than a group can hold.
    storeLE<std::uint32_t>(p.data(), 10001);
    p.resize(p.size() + 8, 1);
    EXPECT_FALSE(decode(kViewGroupBlock, p));
}

TEST_F(TableBlocks, ZeroKeyEndsAGroup) {
    ViewGroup g;
    g.name = "G";
    for (GuidKey k : {101, 102, 103})
        g.add(k);
    tables.groups.push_back(g);
    Bytes p = only(kViewGroupBlock);
    storeLE<std::uint64_t>(p.data() + 24 + 8, 0);
    ASSERT_TRUE(decode(kViewGroupBlock, p));
    EXPECT_EQ(loaded.groups.at(0).channels(), (std::vector<GuidKey>{101}));
}

TEST_F(TableBlocks, FullTablesRefuseAnotherBlock) {
    struct Case {
        std::uint8_t type;
        std::size_t capacity;
        std::function<Bytes(std::size_t)> block;
    };
    auto templateBlock = [&](std::size_t i) {
        SequenceTables t;
        t.templates.append(templateElement(i + 1, ""));
        return encodeTableBlocks(t, channels, flags).front().payload;
    };
    auto portBlock = [&](std::size_t i) {
        Bytes p(18, 0);
        storeLE<std::uint16_t>(p.data(), static_cast<std::uint16_t>(i + 1));
        return p;
    };
    auto universeBlock = [&](std::size_t i) {
        Bytes p(81, 0);
        storeLE<std::uint32_t>(p.data(), static_cast<std::uint32_t>(i + 1));
        return p;
    };
    const Case cases[] = {{kTemplateBlock, TemplateTable::kMaxElements, templateBlock},
                          {kComPortBlock, ComPortTable::kMaxPorts, portBlock},
                          {kXmitBlock, UniverseTable::kMaxUniverses, universeBlock}};
    for (const Case& c : cases) {
        loaded.clear();
        for (std::size_t i = 0; i < c.capacity; ++i)
            ASSERT_TRUE(decode(c.type, c.block(i))) << int(c.type) << " #" << i;
        EXPECT_FALSE(decode(c.type, c.block(c.capacity))) << int(c.type);
    }
}

TEST_F(TableBlocks, RepeatedRecordsMergeByTheirKey) {
    // A port number read twice keeps one entry with the later settings.
    ASSERT_TRUE(decode(kComPortBlock, Bytes{5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(decode(kComPortBlock, Bytes{5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_NE(loaded.comPorts.find(5), nullptr);
    EXPECT_EQ(loaded.comPorts.find(5)->baud, 2);
    EXPECT_EQ(std::count_if(loaded.comPorts.entries().begin(), loaded.comPorts.entries().end(),
                            [](const ComPort& p) { return p.inUse != 0; }),
              1);

    // A trigger key read twice keeps the first trigger.
    ASSERT_TRUE(tables.triggers.append({7, "first", "a", "", 0, 0, 0, 0}));
    Bytes first = only(kTriggerBlock);
    tables.triggers.clear();
    ASSERT_TRUE(tables.triggers.append({7, "second", "b", "", 0, 0, 0, 0}));
    Bytes second = only(kTriggerBlock);
    ASSERT_TRUE(decode(kTriggerBlock, first));
    ASSERT_TRUE(decode(kTriggerBlock, second));
    ASSERT_EQ(loaded.triggers.triggers().size(), 1u);
    EXPECT_EQ(loaded.triggers.triggers()[0].eventName, "first");
}

TEST_F(TableBlocks, VideoStartsOfUnknownPlayersAreIgnored) {
    for (std::uint16_t player : {0, 11, 100}) {
        Bytes p = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x', 0};
        storeLE<std::uint16_t>(p.data(), player);
        EXPECT_TRUE(decode(kVideoStartBlock, p));
    }
    EXPECT_EQ(loaded.videoStarts, VideoStartData{});
}

TEST_F(TableBlocks, UnknownTypeIsRefused) {
    EXPECT_FALSE(decode(103, Bytes(100, 0)));
    EXPECT_FALSE(decode(113, Bytes(212, 0)));
}

} // namespace
} // namespace vxo
