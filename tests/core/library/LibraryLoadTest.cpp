// Loading a channel layout into a sequence.
#include "LibraryFixture.h"

#include "library/LibraryLoad.h"
#include "model/MemberLimit.h"

namespace vxo::test {
namespace {

class LoadTest : public LibraryFixture {
protected:
    // A second program run that loads what this one wrote.
    struct Other {
        FixedClock clock{{2020, 1, 5, 9, 0, 0}}; // earlier than the layout's keys
        ScriptedPrompts prompts;
        Session session;
        explicit Other(const std::filesystem::path& home) : session(home, clock, prompts) {
            session.document().h_SizeOfDataArrayForAudioAndOutput = 40;
            session.document().songPresent = true;
        }
        RawChan& channel(const std::string& name, GuidKey key = 0) {
            ChannelSpec s;
            s.key = key ? key : session.newKey();
            s.name = name;
            return *session.addChannel(s);
        }
    };

    // A sequence with plain, RGB and segment channels, a lighting and a control channel, a
    // display group and a face; its layout is added to the library under key 500.
    std::filesystem::path makeLayout() {
        session.channels().ensureMasterLighting(session.keys(), 40);
        RawChan& a = channel("Arch");
        a.controller = 2;
        a.controllerChannel = 17;
        a.color = 0x0000FF;
        a.h_DimmingCurve = "Soft";
        a.layoutOrder = 4;
        a.h_WhichPreviewBitMapFile = 1;
        a.h_NumPreviewPoints = 2;
        a.preview->h_MoveTo[0] = {10, 20};
        a.preview->h_MoveTo[1] = {-5, 7};
        a.preview->h_LineTo[1] = {30, 40};
        a.preview->h_PenWidth[1] = 3;
        RawChan& rgb = channel("Star", 1);
        RawChan& seg = channel("Roof", 0, 1);
        seg.members.setSlot(0, a.key);
        seg.members.setSlot(3, rgb.key);
        ChannelSpec control;
        control.key = session.newKey();
        control.name = "Control";
        control.special = 1;
        session.addChannel(control);
        ViewGroup& g = session.tables().groups.emplace_back();
        g.name = "Front";
        g.add(seg.key);
        g.add(a.key);
        g.add(rgb.key);
        session.tables().mouthPositions.cells[3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        FaceChannels& face = session.tables().mouthChannels[2];
        face.WActive = 1;
        face.h_WordG = a.key;
        face.positions[4].h_MouthVactive = 1;
        std::vector<GuidKey> many(12, rgb.key);
        many[0] = a.key;
        face.positions[4].assign(many);
        const auto lib = library();
        EXPECT_TRUE(addLayout(lib, 500));
        return lib;
    }
};

TEST_F(LoadTest, IntoASequenceWithoutChannelsEverythingResolves) {
    const auto lib = makeLayout();
    Other o(dir / "other");
    o.session.channels().ensureMasterLighting(o.session.keys(), 40); // a new sequence holds one
    EXPECT_FALSE(hasOwnChannels(o.session));
    ASSERT_TRUE(loadLayout(o.session, lib, 500, ExistingChannels::Merge, progress));
    EXPECT_TRUE(o.prompts.messages().empty());

    const ChannelTable& t = o.session.channels();
    ASSERT_EQ(t.size(), 4u); // the master, Arch, Star, Roof: no control channel
    for (const char* name : {"Arch", "Star", "Roof"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(t.findByName(name), nullptr);
        EXPECT_EQ(t.findByName(name)->key, session.channels().findByName(name)->key);
    }
    const RawChan& a = *t.findByName("Arch");
    EXPECT_EQ(a.controller, 2);
    EXPECT_EQ(a.controllerChannel, 17);
    EXPECT_EQ(a.color, 0x0000FFu);
    EXPECT_EQ(a.h_DimmingCurve, "Soft");
    EXPECT_EQ(a.layoutOrder, 4);
    EXPECT_EQ(a.h_WhichPreviewBitMapFile, 1);
    EXPECT_EQ(a.h_NumPreviewPoints, 2);
    EXPECT_EQ(a.preview->h_MoveTo[1], (PreviewPoint{-5, 7}));
    EXPECT_EQ(a.preview->h_LineTo[1], (PreviewPoint{30, 40}));
    EXPECT_EQ(a.preview->h_PenWidth[1], 3);
    EXPECT_EQ(a.cellCount, 40u);
    EXPECT_EQ(t.findByName("Star")->h_RGB, 1);
    const RawChan& seg = *t.findByName("Roof");
    ASSERT_TRUE(seg.hasMemberList);
    EXPECT_EQ(seg.members.slots(), session.channels().findByName("Roof")->members.slots());

    ASSERT_EQ(o.session.tables().groups.size(), 1u);
    EXPECT_EQ(o.session.tables().groups[0], session.tables().groups[0]);
    EXPECT_EQ(o.session.tables().mouthPositions, session.tables().mouthPositions);
    EXPECT_EQ(o.session.tables().mouthChannels, session.tables().mouthChannels);
    EXPECT_TRUE(o.session.flags().modified);
    // Keys made later go past the ones taken over.
    EXPECT_GT(o.session.newKey(), session.channels().findByName("Roof")->key);
}

TEST_F(LoadTest, KeepingTheChannelsStillAddsGroupsAndFacesAndTwiceAddsTwice) {
    const auto lib = makeLayout();
    Other o(dir / "other");
    RawChan& mine = o.channel("Arch");
    mine.controller = 9;
    ASSERT_TRUE(hasOwnChannels(o.session));
    ASSERT_TRUE(loadLayout(o.session, lib, 500, ExistingChannels::Keep, progress));
    ASSERT_TRUE(loadLayout(o.session, lib, 500, ExistingChannels::Keep, progress));
    EXPECT_EQ(o.session.channels().size(), 1u);
    EXPECT_EQ(mine.controller, 9);
    ASSERT_EQ(o.session.tables().groups.size(), 2u);
    EXPECT_EQ(o.session.tables().groups[1].name, "Front");
    EXPECT_EQ(o.session.tables().groups[1].channels(), std::vector<GuidKey>{mine.key}); // by name
    EXPECT_EQ(o.session.tables().mouthPositions, session.tables().mouthPositions);
}

TEST_F(LoadTest, MergingUpdatesChannelsOfTheSameName) {
    const auto lib = makeLayout();
    Other o(dir / "other");
    RawChan& mine = o.channel("Arch");
    RawChan& roof = o.channel("Roof");
    ASSERT_TRUE(loadLayout(o.session, lib, 500, ExistingChannels::Merge, progress));
    EXPECT_EQ(mine.controller, 2);
    EXPECT_EQ(mine.h_DimmingCurve, "Soft");
    EXPECT_EQ(mine.h_NumPreviewPoints, 2);
    EXPECT_NE(mine.key, session.channels().findByName("Arch")->key); // an ordinary channel keeps its key
    // The segment channel takes the layout's key and members.
    EXPECT_EQ(roof.key, session.channels().findByName("Roof")->key);
    EXPECT_TRUE(roof.hasMemberList);
    EXPECT_EQ(o.session.channels().size(), 3u); // Star added
    // Arch's layout key names no channel here: the slot is emptied; Star's resolves.
    EXPECT_EQ(roof.members.slots(),
              (std::vector<GuidKey>{0, 0, 0, o.session.channels().findByName("Star")->key}));
}

TEST_F(LoadTest, AKeyThatBelongsToAnotherChannelIsNotTakenOver) {
    const auto lib = makeLayout();
    const GuidKey archKey = session.channels().findByName("Arch")->key;
    const GuidKey roofKey = session.channels().findByName("Roof")->key;
    struct Case {
        const char* name;
        const char* owner;   // a channel of the other sequence holding a layout key
        GuidKey key;         // which key
        const char* clashed; // the layout channel told about
        bool existingRoof;   // the sequence has a plain Roof the layout makes a segment
    };
    const Case cases[] = {
        {"a new channel", "Tree", archKey, "Arch", false},
        {"a segment channel taking its key", "Bush", roofKey, "Roof", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Other o(dir / c.name);
        RawChan& owner = o.channel(c.owner, c.key);
        owner.controller = 77;
        if (c.existingRoof)
            o.channel("Roof");
        ASSERT_TRUE(loadLayout(o.session, lib, 500, ExistingChannels::Merge, progress));
        EXPECT_EQ(o.prompts.messages(), std::vector<std::string>{keyClashMessage(c.clashed, c.owner)});
        // The channel that had the key is untouched.
        EXPECT_EQ(o.session.channels().findByKey(c.key), &owner);
        EXPECT_EQ(owner.name, c.owner);
        EXPECT_EQ(owner.controller, 77);
        const RawChan* clashed = o.session.channels().findByName(c.clashed);
        ASSERT_NE(clashed, nullptr);
        EXPECT_NE(clashed->key, c.key);
        // Member lists and face data of the layout follow the channel to its key.
        const RawChan& roof = *o.session.channels().findByName("Roof");
        for (GuidKey k : roof.members.slots())
            EXPECT_NE(k, c.key);
        EXPECT_TRUE(roof.members.contains(o.session.channels().findByName("Star")->key));
        if (std::string(c.clashed) == "Arch") {
            EXPECT_TRUE(roof.members.contains(clashed->key));
            EXPECT_EQ(o.session.tables().mouthChannels[2].h_WordG, clashed->key);
            EXPECT_EQ(
                o.session.tables().groups[0].channels(),
                (std::vector<GuidKey>{roof.key, clashed->key, o.session.channels().findByName("Star")->key}));
        }
    }
}

TEST_F(LoadTest, IndicesFromTheFileAreBounded) {
    const std::string raw =
        "<RawChan>\n<Name>Seg</Name>\n<ChannelGuid>900</ChannelGuid>\n<h_SegmentChannel>1</"
        "h_SegmentChannel>\n"
        "<ChanSegArray>\n<SegArray_GUID>39,800</SegArray_GUID>\n<SegArray_GUID>40,800</SegArray_GUID>\n"
        "<SegArray_GUID>10000,800</SegArray_GUID>\n<SegArray_GUID>18446744073709551615,800</SegArray_GUID>\n"
        "<SegArray_GUID>garbage</SegArray_GUID>\n</ChanSegArray>\n</RawChan>\n"
        "<RawChan>\n<Name>Lamp</Name>\n<ChannelGuid>800</ChannelGuid>\n"
        "<h_NumPreviewPoints>65535</h_NumPreviewPoints>\n"
        "<h_MoveTo>0-1,2|23-5,6|24-9,9|99999999999-1,1|-1-3,3|x|</h_MoveTo>\n"
        "<h_PenWidth>23-70000|24-1|</h_PenWidth>\n</RawChan>\n";
    const auto lib = folder() / "Bounds.vxoLIB";
    writeText(lib,
              "<VXOLIBdata>\n<Layouts>\n<LayoutElement>\n<ChanData>\n" + raw +
                  "</ChanData>\n<GUID>5</GUID>\n<MouthPositions>\n<Face>20, 1 1 1 1 1 1, 1 1 1 1</Face>\n"
                  "<Face>4, 11 2 99999999999 4 5 6, 7 8 9 10 12 13</Face>\n</MouthPositions>\n"
                  "</LayoutElement>\n</Layouts>\n</VXOLIBdata>\n");
    ASSERT_TRUE(loadLayout(session, lib, 5, ExistingChannels::Merge, progress));
    const RawChan& seg = *session.channels().findByKey(900);
    EXPECT_EQ(seg.members.slots().size(), 40u);
    EXPECT_EQ(seg.members.slots()[39], 800u);
    EXPECT_EQ(seg.members.memberCount(), 1u);
    EXPECT_EQ(prompts.messages(),
              (std::vector<std::string>{std::string(kMissingSegArray), membersLostMessage("Seg", 4, 40)}));
    const RawChan& lamp = *session.channels().findByKey(800);
    EXPECT_EQ(lamp.h_NumPreviewPoints, PreviewStrokes::kMaxPoints);
    EXPECT_EQ(lamp.preview->h_MoveTo[0], (PreviewPoint{1, 2}));
    EXPECT_EQ(lamp.preview->h_MoveTo[23], (PreviewPoint{5, 6}));
    EXPECT_EQ(lamp.preview->h_PenWidth[23], 65535);
    const std::array<std::uint8_t, kPhonemeClasses> face4{0, 2, 0, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(session.tables().mouthPositions.cells[4], face4);
}

TEST_F(LoadTest, RefusalsAndMissingParts) {
    const auto lib = makeLayout();
    writeText(folder() / "NoData.vxoLIB", "<VXOLIBdata>\n<Layouts>\n<LayoutElement>\n<GUID>5</GUID>\n"
                                          "</LayoutElement>\n</Layouts>\n</VXOLIBdata>\n");
    writeText(folder() / "Groups.vxoLIB",
              "<VXOLIBdata>\n<Layouts>\n<LayoutElement>\n<GUID>5</GUID>\n<ChanData>\n</ChanData>\n"
              "<ViewAbleGroups>\n<ViewGroup>\n<GName>Empty</GName>\n</ViewGroup>\n<ViewGroup>\n</ViewGroup>\n"
              "</ViewAbleGroups>\n</LayoutElement>\n</Layouts>\n</VXOLIBdata>\n");
    writeText(folder() / "Effects.vxoLIB", "<VXOLIBdata>\n<EffectElements/>\n</VXOLIBdata>\n");
    struct Case {
        const char* name;
        std::filesystem::path library;
        GuidKey key;
        bool loads;
        std::vector<std::string> messages;
        std::size_t groups;
    };
    const Case cases[] = {
        {"no such file", folder() / "Gone.vxoLIB", 500, false, {std::string(kUnableToOpenLibrary)}, 0},
        {"no Layouts", folder() / "Effects.vxoLIB", 500, false, {std::string(kNotALibrary)}, 0},
        {"no such layout", lib, 501, false, {std::string(kLayoutNotFound)}, 0},
        {"no ChanData", folder() / "NoData.vxoLIB", 5, false, {std::string(kChannelDataPathError)}, 0},
        {"a group without names",
         folder() / "Groups.vxoLIB",
         5,
         true,
         {std::string(kGroupNamesPathError)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Other o(dir / c.name);
        EXPECT_EQ(loadLayout(o.session, c.library, c.key, ExistingChannels::Merge, progress), c.loads);
        EXPECT_EQ(o.prompts.messages(), c.messages);
        EXPECT_EQ(o.session.tables().groups.size(), c.groups);
        EXPECT_EQ(o.session.channels().size(), 0u);
    }

    Other silent(dir / "silent");
    silent.session.document().songPresent = false;
    EXPECT_FALSE(songReadyForLayout(silent.session));
    EXPECT_EQ(silent.prompts.messages(), std::vector<std::string>{std::string(kLoadAudioFirst)});
}

TEST(ExistingChannelsTest, TheTwoQuestions) {
    struct Case {
        std::vector<Answer> answers;
        std::optional<ExistingChannels> result;
    };
    const Case cases[] = {
        {{Answer::No}, std::nullopt},
        {{Answer::Yes, Answer::Yes}, ExistingChannels::Merge},
        {{Answer::Yes, Answer::No}, ExistingChannels::Keep},
    };
    for (const Case& c : cases) {
        ScriptedPrompts p;
        for (Answer a : c.answers)
            p.queueAnswer(a);
        EXPECT_EQ(askExistingChannels(p), c.result);
        EXPECT_EQ(p.entries()[0].text, kExistingChannelsQuestion);
    }
}

} // namespace
} // namespace vxo::test
