#include "seqfile/TableXml.h"

#include "kit/XmlReader.h"
#include "model/ChannelTable.h"
#include "model/MyDocument.h"

#include <charconv>
#include <optional>

namespace vxo {

namespace {

constexpr std::string_view kRoot = "/VXOdata";

// "/VXOdata/<name>".
std::string section(std::string_view name) {
    std::string path(kRoot);
    path += '/';
    path += name;
    return path;
}

// Leading blanks, then the digits up to the first other character; 0 when there are none or
// the value does not fit.
template <typename T> T number(std::string_view s) {
    s = skipXmlBlanks(s);
    T v{};
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc())
        return T{};
    return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

// Keys written "%llu," one after the other; blanks between them are skipped.
std::vector<GuidKey> keyList(std::string_view s) {
    std::vector<GuidKey> keys;
    for (std::string_view part : split(s, ',')) {
        part = skipXmlBlanks(part);
        if (!part.empty())
            keys.push_back(number<GuidKey>(part));
    }
    return keys;
}

class Fields : public XmlElement {
public:
    using XmlElement::XmlElement;

    template <typename T> void read(std::string_view name, T& out) {
        if (auto t = text(name))
            out = number<T>(*t);
    }
};

// Calls visit with the path of base/name[1], base/name[2], ... up to the first absent element
// or until visit returns false.
template <typename Visit>
void eachElement(XmlReader& xml, const std::string& base, std::string_view name, Visit&& visit) {
    for (std::size_t i = 1;; ++i) {
        const std::string path = indexedPath(base, name, i);
        if (!xml.select(path) || !visit(path))
            return;
    }
}

// The same, with the text of each element.
template <typename Visit>
void eachText(XmlReader& xml, const std::string& base, std::string_view name, Visit&& visit) {
    eachElement(xml, base, name, [&](const std::string&) {
        std::string text = xml.text();
        return visit(text);
    });
}

// Whether reading a section goes on after adding to its table: a full table says so and stops it.
bool added(bool ok, std::string_view fullMessage, std::vector<std::string>& messages) {
    if (!ok)
        messages.emplace_back(fullMessage);
    return ok;
}

void readTemplates(XmlReader& xml, TemplateTable& table, std::vector<std::string>& messages) {
    eachElement(xml, section("Templates"), "ETemp", [&](const std::string& path) {
        Fields f(xml, path);
        TemplateElement e;
        f.read("h_Guid", e.h_Guid);
        f.readText("h_Name", e.h_Name);
        f.read("h_Type", e.h_Type);
        f.read("h_Length", e.h_Length);
        f.read("h_StartValue", e.h_StartValue);
        f.read("h_EndValue", e.h_EndValue);
        f.read("h_LevelValue", e.h_LevelValue);
        f.read("h_SpecificValue", e.h_SpecificValue);
        f.read("h_PrevGuid", e.h_PrevGuid);
        f.read("h_NextGuid", e.h_NextGuid);
        return added(table.append(std::move(e)), kTemplateTableFullMessage, messages);
    });
}

void readGroups(XmlReader& xml, std::vector<ViewGroup>& groups) {
    const std::string base = section("ViewAbleGroups");
    eachElement(xml, base, "ViewGroup", [&](const std::string& path) {
        ViewGroup g;
        Fields(xml, path).readText("GName", g.name);
        // Up to an absent key, a zero one (the end of a list) or a full group.
        eachText(xml, path + "/VGChanGuids", "GUID",
                 [&](const std::string& key) { return g.add(number<GuidKey>(key)); });
        groups.push_back(std::move(g));
        return true;
    });
    // The older form: the keys in one text, separated by commas.
    eachElement(xml, base, "VWG", [&](const std::string& path) {
        ViewGroup g;
        Fields f(xml, path);
        f.readText("GName", g.name);
        if (auto keys = f.text("VWGChanGuids"))
            for (GuidKey k : keyList(*keys))
                if (!g.add(k))
                    break;
        groups.push_back(std::move(g));
        return true;
    });
}

void readComPorts(XmlReader& xml, ComPortTable& ports, std::vector<std::string>& messages) {
    eachElement(xml, section("ComPorts"), "CP", [&](const std::string& path) {
        Fields f(xml, path);
        ComPort p;
        f.read("h_ComPortNumber", p.portNumber);
        f.read("h_Baud", p.baud);
        f.read("h_Parity", p.parity);
        f.read("h_Stop", p.stop);
        return added(ports.add(p), kComPortTableFullMessage, messages);
    });
}

void readUniverses(XmlReader& xml, UniverseTable& universes, const ChannelTable& channels, MyDocument& doc,
                   std::vector<std::string>& messages) {
    eachElement(xml, section("WhatToTransmit"), "Universe", [&](const std::string& path) {
        Fields f(xml, path);
        UniverseRecord u;
        std::uint32_t count = 0;
        f.read("h_Universe", u.h_Universe);
        f.read("h_Transport", u.h_Transport);
        f.read("h_Protocol", u.h_Protocol);
        f.read("h_Comport", u.h_Comport);
        f.readText("h_FTDI_SerialNumber", u.h_FTDI_SerialNumber);
        f.read("h_NumChannelsToWork", count);
        f.read("h_MultiDmxGroup", u.h_MultiDmxGroup);
        std::string keysPath = path + "/UniverseGuid";
        if (!xml.select(keysPath))
            keysPath = path + "/UGuid";
        if (count != 0 && !xml.select(keysPath))
            messages.emplace_back(kUniverseKeysMissingMessage);
        // The slots are the keys found, so a wrong count in the file cannot make a
        // universe larger than its list.
        eachText(xml, keysPath, "GUID", [&](const std::string& key) {
            GuidKey k = number<GuidKey>(key);
            u.channelKeys.push_back(channels.findByKey(k) ? k : 0);
            return true;
        });
        if (u.channelKeys.size() != count && xml.select(keysPath))
            messages.emplace_back(kUniverseKeysMismatchMessage);
        if (!added(universes.append(std::move(u)), kUniverseTableFullMessage, messages))
            return false;
        doc.OutPutsValidated_ReadyForTransmission = 1;
        return true;
    });
}

// "key,event name,file,arguments|player id,player delay,player stop"; the arguments run to
// the bar, so they may hold commas.
TriggerEvent parseTrigger(std::string_view s) {
    TriggerEvent t;
    s = skipXmlBlanks(s);
    std::size_t bar = s.find('|');
    std::string_view texts = s.substr(0, bar);
    std::string_view numbers = bar == std::string_view::npos ? std::string_view{} : s.substr(bar + 1);
    auto take = [&](std::string_view& rest) {
        std::size_t comma = rest.find(',');
        std::string_view field = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        return field;
    };
    t.key = number<GuidKey>(take(texts));
    t.eventName = std::string(take(texts));
    t.file = std::string(take(texts));
    t.commandArgs = std::string(texts);
    t.playerId = number<std::uint32_t>(take(numbers));
    t.playerDelay = number<std::uint32_t>(take(numbers));
    t.playerStop = number<std::uint32_t>(take(numbers));
    return t;
}

void readTriggers(XmlReader& xml, TriggerList& triggers) {
    eachText(xml, section("Triggers"), "TriggerEvent", [&](const std::string& text) {
        triggers.append(parseTrigger(text)); // a repeated key adds nothing
        return true;
    });
}

// "face, p p p p p p, p p p p": the face before the first comma, then ten numbers separated
// by blanks, a comma after a number being ignored.
void readMouthPositions(XmlReader& xml, FaceMouthTable& table) {
    eachText(xml, section("MouthPositions"), "Face", [&](std::string_view s) {
        std::size_t comma = s.find(',');
        if (comma == std::string_view::npos)
            return true;
        int face = number<int>(s.substr(0, comma));
        if (face < 0 || face >= static_cast<int>(kFaces))
            return true;
        std::array<std::uint8_t, kPhonemeClasses> row{};
        std::size_t c = 0;
        for (std::string_view word : split(s.substr(comma + 1), ' ')) {
            if (word.empty() || c == kPhonemeClasses)
                continue;
            std::uint32_t p = number<std::uint32_t>(word);
            row[c++] = FaceMouthTable::validPosition(p) ? static_cast<std::uint8_t>(p) : 0;
        }
        table.cells[static_cast<std::size_t>(face)] = row;
        return true;
    });
}

void readMouthChannels(XmlReader& xml, std::array<FaceChannels, kFaces>& faces,
                       std::vector<std::string>& messages) {
    std::size_t face = 0;
    eachElement(xml, section("MouthChannels"), "MouthFace", [&](const std::string& path) {
        FaceChannels fc;
        Fields f(xml, path);
        f.read("WActive", fc.WActive);
        f.read("MActive", fc.MActive);
        f.read("h_WordG", fc.h_WordG);
        f.read("h_MouthG", fc.h_MouthG);
        for (std::size_t k = 0; k < kMouthPositions; ++k) {
            std::string vpath = indexedPath(path, "MouthFaceVisemes", k + 1);
            Fields v(xml, vpath);
            std::uint16_t count = 0;
            v.read("h_MouthVactive", fc.positions[k].h_MouthVactive);
            v.read("h_MouthPositionHasChannelsAssigned", count);
            std::vector<GuidKey> keys;
            if (auto all = v.text("h_MouthChannels")) {
                keys = keyList(*all);
            } else {
                eachText(xml, vpath + "/h_MouthChannelBlocks", "h_MouthChanBlock",
                         [&](const std::string& block) {
                             for (GuidKey key : keyList(block))
                                 keys.push_back(key);
                             return true;
                         });
            }
            if (keys.size() != count)
                messages.emplace_back(kMouthChannelsMismatchMessage);
            if (keys.size() > MouthPositionChannels::kMaxChannels)
                keys.resize(MouthPositionChannels::kMaxChannels);
            fc.positions[k].assign(std::move(keys));
        }
        faces[face] = std::move(fc);
        return ++face < kFaces;
    });
}

void readVideoStarts(XmlReader& xml, VideoStartData& videos) {
    eachText(xml, section("VideoStartArray"), "VideoStartData", [&](std::string_view s) {
        std::size_t comma = s.find(',');
        if (comma == std::string_view::npos)
            return true;
        unsigned player = number<unsigned>(s.substr(0, comma));
        if (VideoStartData::validPlayer(player))
            videos.forPlayer(player) = std::string(s.substr(comma + 1));
        return true;
    });
}

void readSticky(XmlReader& xml, std::array<GuidKey, SequenceTables::kStickyChannels>& sticky) {
    auto text = xml.textAt(section("StickyChannels"));
    if (!text)
        return;
    std::vector<GuidKey> keys = keyList(*text);
    for (std::size_t i = 0; i < sticky.size() && i < keys.size(); ++i)
        sticky[i] = keys[i];
}

} // namespace

std::vector<std::string> readTablesXml(XmlReader& xml, SequenceTables& tables, const ChannelTable& channels,
                                       MyDocument& doc) {
    std::vector<std::string> messages;
    readTemplates(xml, tables.templates, messages);
    readGroups(xml, tables.groups);
    readComPorts(xml, tables.comPorts, messages);
    readUniverses(xml, tables.universes, channels, doc, messages);
    readTriggers(xml, tables.triggers);
    readMouthPositions(xml, tables.mouthPositions);
    readMouthChannels(xml, tables.mouthChannels, messages);
    readVideoStarts(xml, tables.videoStarts);
    readSticky(xml, tables.sticky);
    return messages;
}

} // namespace vxo
