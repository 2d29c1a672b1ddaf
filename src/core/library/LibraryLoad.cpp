/*
 * Loads one layout element from a library into the session: channel settings, member lists, mouth
 * position and mouth channel tables, and view groups. In Merge mode each file channel either
 * updates an active channel with the same name or is added as a new one. The file's GUID becomes
 * the channel key unless another channel already holds it, in which case KeyMap records the move.
 * Member lists are queued during the channel pass and read only after it, through KeyMap, while
 * the parsed document is still alive. A last pass clears member slots whose key names no channel.
 * The other functions are checks and questions asked before a load.
 */
#include "library/LibraryLoad.h"

#include "library/LibraryFile.h"
#include "library/LibraryNumbers.h"
#include "model/MemberLimit.h"
#include "seqfile/TableXml.h"
#include "session/Session.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <pugixml.hpp>

#include <charconv>
#include <unordered_map>
#include <vector>

namespace vxo {

using library::clampedUnsigned;
using library::numberOr0;

// True when at least one active channel has h_LightingSegment 0.
bool hasOwnChannels(const Session& session) {
    const ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i].active && channels[i].h_LightingSegment == 0)
            return true;
    return false;
}

bool songReadyForLayout(Session& session) {
    // Both a present song and a nonzero cell count are needed; otherwise the message is shown.
    if (session.document().songPresent && session.document().numberOfTimeCells() != 0)
        return true;
    session.prompts().message(kLoadAudioFirst);
    return false;
}

std::optional<ExistingChannels> askExistingChannels(UserPrompts& prompts) {
    // No to the first question means nullopt. On the second question Yes gives Merge, No gives
    // Keep, and Cancel or any other answer falls through to nullopt.
    if (prompts.askYesNo(kExistingChannelsQuestion) != Answer::Yes)
        return std::nullopt;
    switch (prompts.askYesNoCancel(kCompareByNameQuestion)) {
    case Answer::Yes:
        return ExistingChannels::Merge;
    case Answer::No:
        return ExistingChannels::Keep;
    case Answer::Cancel:
        break;
    }
    return std::nullopt;
}

std::string keyClashMessage(std::string_view channel, std::string_view owner) {
    return "Channel \"" + std::string(channel) +
           "\" keeps a New Key: the Key it has in the Layout already belongs "
           "to Channel \"" +
           std::string(owner) + "\"";
}

namespace {

// Always gives at least one part. Empty parts are kept, so "a||b" gives "a", "", "b", and a
// trailing separator adds a final empty part, which the callers skip.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

std::optional<std::int32_t> signedNumber(std::string_view s) {
    s = library::trimBlanks(s);
    std::int32_t v = 0;
    // Only the error code is checked, so trailing characters after the digits are ignored. Empty
    // text and values out of int32 range give nullopt.
    if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc())
        return std::nullopt;
    return v;
}

// "index-x,y|" entries; an index past the arrays is skipped.
void readPoints(std::string_view text, std::array<PreviewPoint, PreviewStrokes::kMaxPoints>& points) {
    // "3-10,-4" sets points[3] to {10, -4}. The comma is searched from the dash on. Entries that
    // are malformed or out of range leave their points as they were.
    for (std::string_view item : split(text, '|')) {
        const std::size_t dash = item.find('-');
        const std::size_t comma = item.find(',', dash == std::string_view::npos ? 0 : dash);
        if (dash == std::string_view::npos || comma == std::string_view::npos)
            continue;
        const auto index = library::leadingNumber<std::uint32_t>(item.substr(0, dash));
        const auto x = signedNumber(item.substr(dash + 1, comma - dash - 1));
        const auto y = signedNumber(item.substr(comma + 1));
        if (index && x && y && *index < PreviewStrokes::kMaxPoints)
            points[*index] = {*x, *y};
    }
}

// "2-5" sets widths[2] from "5"; entries without a dash or with an index at or past kMaxPoints are
// skipped.
void readPenWidths(std::string_view text, std::array<std::uint16_t, PreviewStrokes::kMaxPoints>& widths) {
    for (std::string_view item : split(text, '|')) {
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos)
            continue;
        const auto index = library::leadingNumber<std::uint32_t>(item.substr(0, dash));
        if (index && *index < PreviewStrokes::kMaxPoints)
            widths[*index] = clampedUnsigned<std::uint16_t>(item.substr(dash + 1));
    }
}

void readPreview(pugi::xml_node raw, RawChan& c) {
    // Channels without a preview object keep their points untouched.
    if (!c.preview)
        return;
    // The count from the file is capped at kMaxPoints, so it never exceeds the arrays it
    // describes.
    c.h_NumPreviewPoints = static_cast<std::uint16_t>(std::min<std::uint32_t>(
        clampedUnsigned<std::uint32_t>(raw.child_value("h_NumPreviewPoints")), PreviewStrokes::kMaxPoints));
    readPoints(raw.child_value("h_MoveTo"), c.preview->h_MoveTo);
    readPoints(raw.child_value("h_LineTo"), c.preview->h_LineTo);
    readPenWidths(raw.child_value("h_PenWidth"), c.preview->h_PenWidth);
}

// A layout key as it is known in the sequence: channels that had to keep a fresh key are
// found under it.
struct KeyMap {
    std::unordered_map<GuidKey, GuidKey> moved;
    // Keys that were never moved, 0 among them, pass through unchanged.
    GuidKey operator()(GuidKey k) const {
        const auto it = moved.find(k);
        return it == moved.end() ? k : it->second;
    }
};

struct PendingMembers {
    RawChan* channel;
    // A node of the document opened in loadLayout; it is read before that document goes away.
    pugi::xml_node list;
};

void readMembers(Session& session, const PendingMembers& p, const KeyMap& keys) {
    RawChan& c = *p.channel;
    const std::size_t capacity = memberCapacity(session.document().numberOfTimeCells());
    std::size_t inFile = 0;
    std::size_t kept = 0;
    // Each entry is "slot,key", for example "7,1234". An entry without a comma or with an
    // unreadable slot is reported on its own, so a bad list can show the message several times.
    for (pugi::xml_node e : p.list.children("SegArray_GUID")) {
        const std::string_view text = e.child_value();
        const std::size_t comma = text.find(',');
        const auto slot = library::leadingNumber<std::uint64_t>(text.substr(0, comma));
        if (comma == std::string_view::npos || !slot) {
            session.prompts().message(kMissingSegArray);
            continue;
        }
        const GuidKey key = keys(numberOr0<GuidKey>(text.substr(comma + 1)));
        // Keys that map to 0 are neither kept nor counted as lost.
        if (key == 0)
            continue;
        ++inFile;
        // An entry counts as lost when its slot is at or past the capacity derived from the cell
        // count, or when setSlot refuses it. One message then reports the totals.
        if (*slot < capacity && c.members.setSlot(static_cast<std::size_t>(*slot), key))
            ++kept;
    }
    if (kept < inFile)
        session.prompts().message(membersLostMessage(c.name, inFile, session.document().numberOfTimeCells()));
}

// "face, p p p p p p, p p p p".
void readFace(std::string_view s, FaceMouthTable& table) {
    const std::size_t comma = s.find(',');
    if (comma == std::string_view::npos)
        return;
    const auto face = library::leadingNumber<std::uint32_t>(s.substr(0, comma));
    // A face index at or past kFaces drops the whole line.
    if (!face || *face >= kFaces)
        return;
    std::array<std::uint8_t, kPhonemeClasses> row{};
    std::size_t c = 0;
    // The words after the first comma are blank-separated. Empty words and lone commas are
    // skipped, words beyond kPhonemeClasses are ignored, and an invalid position is stored as 0.
    for (std::string_view word : split(s.substr(comma + 1), ' ')) {
        if (word.empty() || word == "," || c == kPhonemeClasses)
            continue;
        const auto p = numberOr0<std::uint32_t>(word);
        row[c++] = FaceMouthTable::validPosition(p) ? static_cast<std::uint8_t>(p) : 0;
    }
    // The whole row replaces the face's row, so positions the line does not give become 0.
    table.cells[*face] = row;
}

std::vector<GuidKey> keyList(std::string_view s, const KeyMap& keys) {
    std::vector<GuidKey> out;
    for (std::string_view part : split(s, ',')) {
        part = library::trimBlanks(part);
        if (!part.empty())
            out.push_back(keys(numberOr0<GuidKey>(part)));
    }
    return out;
}

void readFaceChannels(Session& session, pugi::xml_node section, const KeyMap& keys) {
    std::size_t slot = 0;
    // MouthFace entries fill mouthChannels slots from 0 in file order, up to kFaces. Slots past
    // the file's count keep what they held.
    for (pugi::xml_node mf : section.children("MouthFace")) {
        if (slot == kFaces)
            break;
        FaceChannels fc;
        fc.WActive = clampedUnsigned<std::uint16_t>(mf.child_value("WActive"));
        fc.MActive = clampedUnsigned<std::uint16_t>(mf.child_value("MActive"));
        fc.h_WordG = keys(numberOr0<GuidKey>(mf.child_value("h_WordG")));
        fc.h_MouthG = keys(numberOr0<GuidKey>(mf.child_value("h_MouthG")));
        std::size_t k = 0;
        for (pugi::xml_node v : mf.children("MouthFaceVisemes")) {
            if (k == kMouthPositions)
                break;
            MouthPositionChannels& pos = fc.positions[k++];
            pos.h_MouthVactive = clampedUnsigned<std::uint16_t>(v.child_value("h_MouthVactive"));
            std::size_t n =
                clampedUnsigned<std::uint32_t>(v.child_value("h_MouthPositionHasChannelsAssigned"));
            std::vector<GuidKey> found;
            // With a single h_MouthChannels list, the list's length wins over the declared count,
            // and a mismatch is reported.
            if (pugi::xml_node all = v.child("h_MouthChannels")) {
                found = keyList(all.child_value(), keys);
                if (found.size() != n) {
                    session.prompts().message(kMouthChannelsMismatchMessage);
                    n = found.size();
                }
            } else if (n != 0) {
                // With blocks, keys are gathered until the declared count is reached, and a 0 key
                // ends its block. With count 3 and blocks "5,6", "0,7", "8", the result is 5, 6,
                // 8.
                for (pugi::xml_node b : v.child("h_MouthChannelBlocks").children("h_MouthChanBlock")) {
                    for (GuidKey key : keyList(b.child_value(), keys)) {
                        if (key == 0 || found.size() == n)
                            break;
                        found.push_back(key);
                    }
                    if (found.size() == n)
                        break;
                }
            }
            if (found.size() > n)
                found.resize(n);
            // The list is also cut to kMaxChannels, whatever the file declared.
            if (found.size() > MouthPositionChannels::kMaxChannels)
                found.resize(MouthPositionChannels::kMaxChannels);
            pos.assign(std::move(found));
        }
        session.tables().mouthChannels[slot++] = std::move(fc);
    }
}

void readGroups(Session& session, pugi::xml_node section) {
    for (pugi::xml_node vg : section.children("ViewGroup")) {
        const pugi::xml_node name = vg.child("GName");
        if (!name)
            continue;
        ViewGroup g;
        g.name = name.child_value();
        const pugi::xml_node names = vg.child("VGChanNames");
        if (!names)
            session.prompts().message(kGroupNamesPathError);
        for (pugi::xml_node n : names.children("VGCName")) {
            // Names are looked up after the channel pass, so channels just added are found.
            // Unknown names are skipped, and a refused add stops the group's remaining names.
            const RawChan* c = session.channels().findByName(n.child_value());
            if (c && !g.add(c->key))
                break;
        }
        // Groups are appended after any groups already in the tables.
        session.tables().groups.push_back(std::move(g));
    }
}

} // namespace

bool loadLayout(Session& session, const std::filesystem::path& library, GuidKey layout, ExistingChannels mode,
                Progress& progress) {
    UserPrompts& prompts = session.prompts();
    pugi::xml_document doc;
    if (!doc.load_file(library.c_str())) {
        prompts.message(kUnableToOpenLibrary);
        return false;
    }
    const pugi::xml_node layouts = doc.child(kLibraryRoot.data()).child(kLayoutsSection.data());
    if (!layouts) {
        prompts.message(kNotALibrary);
        return false;
    }
    pugi::xml_node element;
    // A layout key of 0 matches no element and ends in kLayoutNotFound.
    for (pugi::xml_node e : layouts.children("LayoutElement"))
        if (layout != 0 && numberOr0<GuidKey>(e.child_value("GUID")) == layout) {
            element = e;
            break;
        }
    if (!element) {
        prompts.message(kLayoutNotFound);
        return false;
    }
    const pugi::xml_node chanData = element.child("ChanData");
    if (!chanData) {
        prompts.message(kChannelDataPathError);
        return false;
    }

    ChannelTable& table = session.channels();
    KeyMap keys;
    std::vector<PendingMembers> members;
    std::uint64_t total = 0;
    // This first pass only counts the channels, so progress has its total.
    for ([[maybe_unused]] pugi::xml_node raw : chanData.children("RawChan"))
        ++total;
    progress.begin("Channel Count", total);
    std::uint64_t done = 0;
    for (pugi::xml_node raw : chanData.children("RawChan")) {
        progress.step(++done);
        const std::string name = raw.child_value("Name");
        const pugi::xml_node curve = raw.child("h_DimmingCurve");
        const GuidKey guid = numberOr0<GuidKey>(raw.child_value("ChannelGuid"));
        const auto segment = clampedUnsigned<std::uint8_t>(raw.child_value("h_SegmentChannel"));
        const auto special = clampedUnsigned<std::uint8_t>(raw.child_value("h_SpecialChannel"));
        const auto controller = clampedUnsigned<std::uint16_t>(raw.child_value("Controller"));
        const auto controllerChannel = clampedUnsigned<std::uint16_t>(raw.child_value("ControllerChannel"));
        const auto order = clampedUnsigned<std::uint16_t>(raw.child_value("DisplayOrder"));
        const pugi::xml_node bitmapNode = raw.child("h_WhichPreviewBitMapFile");
        const std::uint8_t bitmap =
            bitmapNode ? clampedUnsigned<std::uint8_t>(bitmapNode.child_value()) : 100;
        // In Keep mode no file channel is matched or added. Only progress advances, and the faces,
        // mouth channels and groups below are still read.
        if (mode == ExistingChannels::Keep)
            continue;
        if (RawChan* c = table.findByName(name); c && c->active) {
            c->controller = controller;
            c->controllerChannel = controllerChannel;
            c->h_SegmentChannel = segment;
            c->h_SpecialChannel = special;
            c->layoutOrder = order;
            c->pixelPlane = clampedUnsigned<std::uint8_t>(raw.child_value("h_NumPPChannels")) != 0 ? 1 : 0;
            c->h_WhichPreviewBitMapFile = bitmap;
            if (curve)
                c->h_DimmingCurve = curve.child_value();
            readPreview(raw, *c);
            // A segment channel that already has a member list keeps its key and members.
            // Otherwise it takes the file's GUID as its key, or, when another channel owns that
            // GUID, keeps its own key with the move recorded. Its members are then queued to be
            // read.
            if (segment != 0 && !c->hasMemberList && guid != 0) {
                const RawChan* owner = table.findByKey(guid);
                if (owner && owner != c) {
                    prompts.message(keyClashMessage(c->name, owner->name));
                    keys.moved[guid] = c->key;
                } else {
                    table.rekey(*c, guid);
                }
                c->hasMemberList = true;
                c->members.clear();
                members.push_back({c, raw.child("ChanSegArray")});
            }
            continue;
        }
        ChannelSpec spec;
        // A fresh key is drawn for every new channel, even when the file's GUID replaces it below.
        spec.key = session.newKey();
        spec.controller = controller;
        spec.controllerChannel = controllerChannel;
        spec.name = name;
        spec.color = clampedUnsigned<std::uint32_t>(raw.child_value("Color"));
        spec.active = 1;
        spec.rgb = clampedUnsigned<std::uint8_t>(raw.child_value("h_RGB")) != 0 ? 1 : 0;
        spec.special = special;
        spec.lightingSegment = 0;
        spec.segment = segment;
        const RawChan* owner = guid != 0 ? table.findByKey(guid) : nullptr;
        if (guid != 0 && !owner)
            spec.key = guid;
        RawChan* c = session.addChannel(spec);
        // Once a channel cannot be added, the remaining file channels are not read.
        if (!c)
            break; // the table is full (said so)
        if (owner) {
            prompts.message(keyClashMessage(c->name, owner->name));
            keys.moved[guid] = c->key;
        }
        if (curve)
            c->h_DimmingCurve = curve.child_value();
        c->layoutOrder = order;
        c->h_WhichPreviewBitMapFile = bitmap;
        readPreview(raw, *c);
        // Members are queued only when the added channel has a member list and the file gave a
        // GUID.
        if (c->hasMemberList && guid != 0)
            members.push_back({c, raw.child("ChanSegArray")});
    }
    // Members are read once every channel is in, so a member that had to keep a fresh key is
    // found under it whichever comes first in the file.
    for (const PendingMembers& p : members)
        readMembers(session, p, keys);

    // Faces, mouth channels and groups are read in Keep mode as well.
    for (pugi::xml_node face : element.child("MouthPositions").children("Face"))
        readFace(face.child_value(), session.tables().mouthPositions);
    readFaceChannels(session, element.child("MouthChannels"), keys);
    readGroups(session, element.child("ViewAbleGroups"));

    progress.begin("Channel Count", table.size());
    // Member slots whose key names no channel in the table are set to 0, for example a member that
    // is not in the layout or whose channel could not be added.
    for (std::size_t i = 0; i < table.size(); ++i) {
        RawChan& c = table[i];
        progress.step(i + 1);
        if (!c.active || !c.hasMemberList)
            continue;
        const auto& slots = c.members.slots();
        for (std::size_t s = 0; s < slots.size(); ++s)
            if (slots[s] != 0 && !table.findByKey(slots[s]))
                c.members.setSlot(s, 0);
    }
    progress.end();
    // Runs after every rekey and addition, so it sees every key taken from the file.
    table.reserveKeys(session.keys());
    session.flags().modified = true;
    return true;
}

} // namespace vxo
