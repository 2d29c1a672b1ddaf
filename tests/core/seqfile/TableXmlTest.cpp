#include "seqfile/TableXml.h"
#include "kit/XmlReader.h"
#include "model/ChannelTable.h"
#include "model/MyDocument.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

class TableXml : public ::testing::Test {
protected:
    void SetUp() override {
        for (GuidKey k : {101, 102, 103}) {
            ChannelSpec s;
            s.key = k;
            ASSERT_TRUE(channels.add(s, 10));
        }
    }
    std::vector<std::string> read(std::string_view body) {
        std::string doc = "<VXOdata>\n<Version>5</Version>\n" + std::string(body) + "</VXOdata>\n";
        EXPECT_EQ(xml.parseText(doc), 0);
        return readTablesXml(xml, tables, channels, document);
    }

    XmlReader xml;
    SequenceTables tables;
    ChannelTable channels;
    MyDocument document;
};

TEST_F(TableXml, ReadsEverySection) {
    auto messages = read(R"(<Templates>
<ETemp><h_Guid>9001</h_Guid><h_Name>Chase &amp; Fade</h_Name><h_Type>1</h_Type><h_Length>4</h_Length>
<h_StartValue>12.5</h_StartValue><h_EndValue>90</h_EndValue><h_LevelValue>0</h_LevelValue>
<h_SpecificValue>0</h_SpecificValue><h_PrevGuid>0</h_PrevGuid><h_NextGuid>9002</h_NextGuid></ETemp>
<ETemp><h_Guid>9002</h_Guid><h_Name></h_Name><h_Type>4</h_Type><h_Length>2</h_Length>
<h_SpecificValue>200</h_SpecificValue><h_PrevGuid>9001</h_PrevGuid><h_NextGuid>0</h_NextGuid></ETemp>
</Templates>
<ViewAbleGroups>
<ViewGroup><GName>Roof</GName><VGChanGuids><GUID>103</GUID><GUID>101</GUID></VGChanGuids></ViewGroup>
<VWG><GName>Old</GName><VWGChanGuids>102, 101,</VWGChanGuids></VWG>
</ViewAbleGroups>
<ComPorts><CP><h_ComPortNumber>4</h_ComPortNumber><h_Baud>2</h_Baud><h_Parity>1</h_Parity><h_Stop>0</h_Stop></CP></ComPorts>
<WhatToTransmit><Universe><h_Universe>3</h_Universe><h_Transport>1</h_Transport><h_Protocol>6</h_Protocol>
<h_Comport>4</h_Comport><h_FTDI_SerialNumber>SN9</h_FTDI_SerialNumber><h_NumChannelsToWork>3</h_NumChannelsToWork>
<h_MultiDmxGroup>0</h_MultiDmxGroup><UniverseGuid><GUID>101</GUID><GUID>555</GUID><GUID>103</GUID></UniverseGuid>
</Universe></WhatToTransmit>
<Triggers><TriggerEvent>  77,Fog,fog.bat,a,b|0,0,0</TriggerEvent><TriggerEvent>78,Stop,,|100,250,1</TriggerEvent></Triggers>
<MouthPositions><Face>0, 1 9 2 3 4 5, 6 7 8 10</Face><Face>25, 1 1 1 1 1 1, 1 1 1 1</Face><Face>19, 11 2 0 0 0 0, 0 0 0 3</Face></MouthPositions>
<MouthChannels><MouthFace><WActive>1</WActive><MActive>1</MActive><h_WordG>101</h_WordG><h_MouthG>102</h_MouthG>
<MouthFaceVisemes><h_MouthVactive>1</h_MouthVactive><h_MouthPositionHasChannelsAssigned>2</h_MouthPositionHasChannelsAssigned>
<h_MouthChannels>101, 103,</h_MouthChannels></MouthFaceVisemes>
<MouthFaceVisemes><h_MouthVactive>0</h_MouthVactive><h_MouthPositionHasChannelsAssigned>3</h_MouthPositionHasChannelsAssigned>
<h_MouthChannelBlocks><h_MouthChanBlock>101,102,</h_MouthChanBlock><h_MouthChanBlock>103,</h_MouthChanBlock></h_MouthChannelBlocks>
</MouthFaceVisemes></MouthFace></MouthChannels>
<VideoStartArray><VideoStartData>2,intro.mp4</VideoStartData><VideoStartData>11,skip.mp4</VideoStartData></VideoStartArray>
<StickyChannels>103,0,101</StickyChannels>
)");
    EXPECT_TRUE(messages.empty()) << messages.front();

    ASSERT_EQ(tables.templates.slots().size(), 2u);
    const TemplateElement& e = tables.templates.slots()[0];
    EXPECT_EQ(e.h_Guid, 9001u);
    EXPECT_EQ(e.h_Name, "Chase & Fade");
    EXPECT_EQ(e.h_Type, 1);
    EXPECT_EQ(e.h_Length, 4);
    EXPECT_EQ(e.h_StartValue, 12.5f);
    EXPECT_EQ(e.h_EndValue, 90.0f);
    EXPECT_EQ(e.h_NextGuid, 9002u);
    EXPECT_EQ(tables.templates.slots()[1].h_SpecificValue, 200);
    EXPECT_EQ(tables.templates.slots()[1].h_PrevGuid, 9001u);

    ASSERT_EQ(tables.groups.size(), 2u);
    EXPECT_EQ(tables.groups[0].name, "Roof");
    EXPECT_EQ(tables.groups[0].channels(), (std::vector<GuidKey>{103, 101}));
    EXPECT_EQ(tables.groups[1].name, "Old");
    EXPECT_EQ(tables.groups[1].channels(), (std::vector<GuidKey>{102, 101}));

    ASSERT_NE(tables.comPorts.find(4), nullptr);
    EXPECT_EQ(*tables.comPorts.find(4), (ComPort{1, 2, 1, 0, 4}));

    ASSERT_EQ(tables.universes.records().size(), 1u);
    const UniverseRecord& u = tables.universes.records()[0];
    EXPECT_EQ(u.h_Universe, 3u);
    EXPECT_EQ(u.h_Protocol, 6u);
    EXPECT_EQ(u.h_Comport, 4u);
    EXPECT_EQ(u.h_FTDI_SerialNumber, "SN9");
    EXPECT_EQ(u.channelKeys, (std::vector<GuidKey>{101, 0, 103})); // 555 names no channel
    EXPECT_EQ(document.OutPutsValidated_ReadyForTransmission, 1);

    ASSERT_EQ(tables.triggers.triggers().size(), 2u);
    EXPECT_EQ(tables.triggers.triggers()[0], (TriggerEvent{77, "Fog", "fog.bat", "a,b", 0, 0, 0, 0}));
    EXPECT_EQ(tables.triggers.triggers()[1], (TriggerEvent{78, "Stop", "", "", 100, 250, 1, 0}));

    const std::array<std::uint8_t, 10> face0{1, 9, 2, 3, 4, 5, 6, 7, 8, 10};
    const std::array<std::uint8_t, 10> face19{0, 2, 0, 0, 0, 0, 0, 0, 0, 3}; // 11 is no position
    EXPECT_EQ(tables.mouthPositions.cells[0], face0);
    EXPECT_EQ(tables.mouthPositions.cells[19], face19);

    const FaceChannels& f = tables.mouthChannels[0];
    EXPECT_EQ(f.WActive, 1);
    EXPECT_EQ(f.MActive, 1);
    EXPECT_EQ(f.h_WordG, 101u);
    EXPECT_EQ(f.h_MouthG, 102u);
    EXPECT_EQ(f.positions[0].h_MouthVactive, 1);
    EXPECT_EQ(f.positions[0].channels(), (std::vector<GuidKey>{101, 103}));
    EXPECT_EQ(f.positions[1].channels(), (std::vector<GuidKey>{101, 102, 103}));
    EXPECT_TRUE(tables.mouthChannels[1].isEmpty());

    EXPECT_EQ(tables.videoStarts.forPlayer(2), "intro.mp4");
    EXPECT_EQ(tables.videoStarts, [] {
        VideoStartData v;
        v.forPlayer(2) = "intro.mp4";
        return v;
    }());
    EXPECT_EQ(tables.sticky, (std::array<GuidKey, 3>{103, 0, 101}));
}

TEST_F(TableXml, AbsentSectionsLeaveEmptyTables) {
    EXPECT_TRUE(read("").empty());
    EXPECT_EQ(tables, SequenceTables{});
    EXPECT_EQ(document.OutPutsValidated_ReadyForTransmission, 0);
}

TEST_F(TableXml, CountsThatDisagreeWithTheKeysAreReportedAndTheKeysFoundUsed) {
    auto messages = read(R"(<WhatToTransmit><Universe><h_Universe>1</h_Universe>
<h_NumChannelsToWork>4000000000</h_NumChannelsToWork><UGuid><GUID>101</GUID></UGuid></Universe>
<Universe><h_Universe>2</h_Universe><h_NumChannelsToWork>2</h_NumChannelsToWork></Universe></WhatToTransmit>
<MouthChannels><MouthFace><MouthFaceVisemes><h_MouthPositionHasChannelsAssigned>5</h_MouthPositionHasChannelsAssigned>
<h_MouthChannels>102,</h_MouthChannels></MouthFaceVisemes></MouthFace></MouthChannels>
)");
    const std::vector<std::string> expected{std::string(kUniverseKeysMismatchMessage),
                                            std::string(kUniverseKeysMissingMessage),
                                            std::string(kMouthChannelsMismatchMessage)};
    EXPECT_EQ(messages, expected);
    ASSERT_EQ(tables.universes.records().size(), 2u);
    EXPECT_EQ(tables.universes.records()[0].channelKeys, (std::vector<GuidKey>{101}));
    EXPECT_TRUE(tables.universes.records()[1].channelKeys.empty());
    EXPECT_EQ(tables.mouthChannels[0].positions[0].channels(), (std::vector<GuidKey>{102}));
}

TEST_F(TableXml, FullComPortTableIsReported) {
    std::string ports = "<ComPorts>";
    for (int i = 1; i <= 76; ++i)
        ports += "<CP><h_ComPortNumber>" + std::to_string(i) + "</h_ComPortNumber></CP>";
    ports += "</ComPorts>";
    auto messages = read(ports);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(kComPortTableFullMessage)});
    EXPECT_NE(tables.comPorts.find(75), nullptr);
    EXPECT_EQ(tables.comPorts.find(76), nullptr);
}

} // namespace
} // namespace vxo
