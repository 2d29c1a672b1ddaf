#include "seqfile/TableJson.h"
#include "support/Json.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

std::string render(const SequenceTables& t) {
    JsonWriter json;
    json.beginObject();
    writeTablesJson(json, t);
    json.endObject();
    return json.str();
}

TEST(TableJson, EmptyTablesGiveEmptyArrays) {
    EXPECT_EQ(render(SequenceTables{}), "{\"templates\":[],\"groups\":[],\"comPorts\":[],\"universes\":[],"
                                        "\"triggers\":[],\"videoStarts\":[],\"sticky\":[\"0\",\"0\",\"0\"],"
                                        "\"mouthPositions\":[],\"mouthChannels\":[]}");
}

TEST(TableJson, RecordsWithKeysAsStrings) {
    SequenceTables t;
    TemplateElement e;
    e.h_Guid = 18446744073709551615ull; // beyond a double's exact range
    e.h_Name = "Up\"Down";
    e.h_Type = 1;
    e.h_StartValue = 12.5f;
    e.h_Length = 4;
    e.h_NextGuid = 7;
    ASSERT_TRUE(t.templates.append(e));
    e.inUse = 0;
    ASSERT_TRUE(t.templates.append(e)); // freed slots are not shown
    ViewGroup g;
    g.name = "Roof";
    g.add(11);
    g.add(12);
    t.groups.push_back(g);
    ASSERT_TRUE(t.comPorts.add({1, 2, 1, 0, 4}));
    UniverseRecord u;
    u.h_Universe = 64000;
    u.h_FTDI_SerialNumber = "SN";
    u.channelKeys = {11, 0};
    ASSERT_TRUE(t.universes.append(u));
    ASSERT_TRUE(t.triggers.append({5, "Fog", "fog.bat", "a,b", 3, 250, 1, 0}));
    t.videoStarts.forPlayer(2) = "v.mp4";
    t.sticky = {12, 0, 0};
    t.mouthPositions.cells[3][0] = 5;
    t.mouthChannels[1].h_WordG = 99;
    ASSERT_TRUE(t.mouthChannels[1].positions[0].assign({11}));

    EXPECT_EQ(
        render(t),
        "{\"templates\":[{\"key\":\"18446744073709551615\",\"name\":\"Up\\\"Down\",\"kind\":1,"
        "\"start\":12.5,\"end\":0.0,\"level\":0.0,\"specific\":0,\"length\":4,\"next\":\"7\",\"previous\":"
        "\"0\"}]"
        ","
        "\"groups\":[{\"name\":\"Roof\",\"channels\":[\"11\",\"12\"]}],"
        "\"comPorts\":[{\"port\":4,\"baud\":2,\"parity\":1,\"stopBits\":0}],"
        "\"universes\":[{\"universe\":64000,\"transport\":0,\"protocol\":0,\"comPort\":0,"
        "\"serialNumber\":\"SN\",\"channels\":2,\"multiDmxGroup\":0,\"channelKeys\":[\"11\",\"0\"]}],"
        "\"triggers\":[{\"key\":\"5\",\"name\":\"Fog\",\"file\":\"fog.bat\",\"args\":\"a,b\","
        "\"playerId\":3,\"playerDelay\":250,\"playerStop\":1}],"
        "\"videoStarts\":[{\"player\":2,\"file\":\"v.mp4\"}],"
        "\"sticky\":[\"12\",\"0\",\"0\"],"
        "\"mouthPositions\":[{\"face\":3,\"positions\":[5,0,0,0,0,0,0,0,0,0]}],"
        "\"mouthChannels\":[{\"face\":1,\"enabled\":0,\"tableComplete\":0,\"wordChannel\":\"99\","
        "\"mouthChannel\":\"0\",\"positions\":[{\"usable\":0,\"channels\":[\"11\"]},"
        "{\"usable\":0,\"channels\":[]},{\"usable\":0,\"channels\":[]},{\"usable\":0,\"channels\":[]},"
        "{\"usable\":0,\"channels\":[]},{\"usable\":0,\"channels\":[]},{\"usable\":0,\"channels\":[]},"
        "{\"usable\":0,\"channels\":[]},{\"usable\":0,\"channels\":[]},{\"usable\":0,\"channels\":[]}]}]}");
}

} // namespace
} // namespace vxo
