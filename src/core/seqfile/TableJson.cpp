#include "seqfile/TableJson.h"

#include "support/Json.h"

#include <algorithm>

namespace vxo {

namespace {

void keyArray(JsonWriter& json, const std::vector<GuidKey>& keys) {
    json.beginArray();
    for (GuidKey k : keys)
        json.guid(k);
    json.endArray();
}

void writeTemplates(JsonWriter& json, const TemplateTable& table) {
    json.key("templates").beginArray();
    for (const TemplateElement& e : table.slots()) {
        if (!e.inUse)
            continue;
        json.beginObject();
        json.key("key").guid(e.h_Guid);
        json.member("name", e.h_Name);
        json.member("kind", unsigned{e.h_Type});
        json.member("start", double{e.h_StartValue});
        json.member("end", double{e.h_EndValue});
        json.member("level", double{e.h_LevelValue});
        json.member("specific", unsigned{e.h_SpecificValue});
        json.member("length", unsigned{e.h_Length});
        json.key("next").guid(e.h_NextGuid);
        json.key("previous").guid(e.h_PrevGuid);
        json.endObject();
    }
    json.endArray();
}

void writeGroups(JsonWriter& json, const std::vector<ViewGroup>& groups) {
    json.key("groups").beginArray();
    for (const ViewGroup& g : groups) {
        json.beginObject().member("name", g.name);
        json.key("channels");
        keyArray(json, g.channels());
        json.endObject();
    }
    json.endArray();
}

void writeComPorts(JsonWriter& json, const ComPortTable& ports) {
    json.key("comPorts").beginArray();
    for (const ComPort& p : ports.entries()) {
        if (!p.inUse)
            continue;
        json.beginObject();
        json.member("port", unsigned{p.portNumber});
        json.member("baud", unsigned{p.baud});
        json.member("parity", unsigned{p.parity});
        json.member("stopBits", unsigned{p.stop});
        json.endObject();
    }
    json.endArray();
}

void writeUniverses(JsonWriter& json, const UniverseTable& universes) {
    json.key("universes").beginArray();
    for (const UniverseRecord& u : universes.records()) {
        json.beginObject();
        json.member("universe", unsigned{u.h_Universe});
        json.member("transport", unsigned{u.h_Transport});
        json.member("protocol", unsigned{u.h_Protocol});
        json.member("comPort", unsigned{u.h_Comport});
        json.member("serialNumber", u.h_FTDI_SerialNumber);
        json.member("channels", unsigned{u.h_NumChannelsToWork()});
        json.member("multiDmxGroup", unsigned{u.h_MultiDmxGroup});
        json.key("channelKeys");
        keyArray(json, u.channelKeys);
        json.endObject();
    }
    json.endArray();
}

void writeTriggers(JsonWriter& json, const TriggerList& triggers) {
    json.key("triggers").beginArray();
    for (const TriggerEvent& t : triggers.triggers()) {
        json.beginObject();
        json.key("key").guid(t.key);
        json.member("name", t.eventName);
        json.member("file", t.file);
        json.member("args", t.commandArgs);
        json.member("playerId", unsigned{t.playerId});
        json.member("playerDelay", unsigned{t.playerDelay});
        json.member("playerStop", unsigned{t.playerStop});
        json.endObject();
    }
    json.endArray();
}

void writeVideoStarts(JsonWriter& json, const VideoStartData& videos) {
    json.key("videoStarts").beginArray();
    for (unsigned player = 1; player <= VideoStartData::kPlayers; ++player) {
        if (videos.forPlayer(player).empty())
            continue;
        json.beginObject().member("player", player).member("file", videos.forPlayer(player)).endObject();
    }
    json.endArray();
}

// Faces with nothing assigned are left out; a face is listed by its number 0..19.
void writeMouthPositions(JsonWriter& json, const FaceMouthTable& table) {
    json.key("mouthPositions").beginArray();
    for (std::size_t face = 0; face < kFaces; ++face) {
        const auto& row = table.cells[face];
        if (std::all_of(row.begin(), row.end(), [](std::uint8_t p) { return p == 0; }))
            continue;
        json.beginObject().member("face", static_cast<unsigned>(face));
        json.key("positions").beginArray();
        for (std::uint8_t p : row)
            json.value(unsigned{p});
        json.endArray().endObject();
    }
    json.endArray();
}

void writeMouthChannels(JsonWriter& json, const std::array<FaceChannels, kFaces>& faces) {
    json.key("mouthChannels").beginArray();
    for (std::size_t face = 0; face < kFaces; ++face) {
        const FaceChannels& f = faces[face];
        if (f.isEmpty())
            continue;
        json.beginObject().member("face", static_cast<unsigned>(face));
        json.member("enabled", unsigned{f.WActive});
        json.member("tableComplete", unsigned{f.MActive});
        json.key("wordChannel").guid(f.h_WordG);
        json.key("mouthChannel").guid(f.h_MouthG);
        json.key("positions").beginArray();
        for (const MouthPositionChannels& p : f.positions) {
            json.beginObject().member("usable", unsigned{p.h_MouthVactive});
            json.key("channels");
            keyArray(json, p.channels());
            json.endObject();
        }
        json.endArray().endObject();
    }
    json.endArray();
}

} // namespace

void writeTablesJson(JsonWriter& json, const SequenceTables& tables) {
    writeTemplates(json, tables.templates);
    writeGroups(json, tables.groups);
    writeComPorts(json, tables.comPorts);
    writeUniverses(json, tables.universes);
    writeTriggers(json, tables.triggers);
    writeVideoStarts(json, tables.videoStarts);
    json.key("sticky");
    keyArray(json, {tables.sticky.begin(), tables.sticky.end()});
    writeMouthPositions(json, tables.mouthPositions);
    writeMouthChannels(json, tables.mouthChannels);
}

} // namespace vxo
