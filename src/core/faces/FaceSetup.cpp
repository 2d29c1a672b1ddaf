/*
 * Keeps each face's control-channel settings consistent with the channel table and the mouth
 * table, and supplies what the face setup dialogs show and choose from. refreshFaceChannels drops
 * keys of channels no longer there and recomputes each face's completeness and usable positions;
 * toggleFaceEnabled relies on those usable flags, so the refresh should run first. All functions
 * edit the tables in place.
 */
#include "faces/FaceSetup.h"

#include "editor/EffectCommands.h"
#include "model/ChannelTable.h"
#include "session/Session.h"

#include <algorithm>

namespace vxo {

namespace {

bool channelThere(const Session& session, GuidKey key) {
    const RawChan* c = key ? session.channels().findByKey(key) : nullptr;
    return c && c->active;
}

} // namespace

std::string faceTitle(std::string_view name, std::size_t face) {
    // face is 0-based while the title counts from 1: face 0 named "Lead" gives "Lead 1".
    const std::string n = std::to_string(face + 1);
    return name.empty() ? "Face " + n : std::string(name) + " " + n;
}

void refreshFaceChannels(Session& session) {
    SequenceTables& t = session.tables();
    for (std::size_t f = 0; f < kFaces; ++f) {
        FaceChannels& face = t.mouthChannels[f];
        if (face.h_WordG && !channelThere(session, face.h_WordG))
            face.h_WordG = 0;
        if (face.h_MouthG && !channelThere(session, face.h_MouthG))
            face.h_MouthG = 0;
        for (MouthPositionChannels& p : face.positions) {
            std::vector<GuidKey> keys = p.channels();
            const auto gone = std::remove_if(keys.begin(), keys.end(),
                                             [&](GuidKey k) { return !channelThere(session, k); });
            // A position's channel list is reassigned only when some key was actually removed.
            if (gone != keys.end()) {
                keys.erase(gone, keys.end());
                p.assign(std::move(keys));
            }
        }
        const auto& row = t.mouthPositions.cells[f];
        // Every class cell must hold a position in 1..kMouthPositions; a 0 (unassigned) or a
        // larger value makes the face incomplete.
        const bool complete =
            std::all_of(row.begin(), row.end(), [](std::uint8_t p) { return p >= 1 && p <= kMouthPositions; });
        face.MActive = complete ? 1 : 0;
        if (!complete)
            continue;
        // Position k+1 is usable when any class maps to it: a row using only positions 1, 2 and 5
        // leaves all others unusable.
        for (std::size_t k = 0; k < kMouthPositions; ++k)
            face.positions[k].h_MouthVactive =
                std::find(row.begin(), row.end(), static_cast<std::uint8_t>(k + 1)) != row.end() ? 1 : 0;
    }
}

bool toggleFaceEnabled(FaceChannels& face) {
    // Disabling always succeeds; enabling returns false and leaves the face disabled when any
    // check fails.
    if (face.WActive) {
        face.WActive = 0;
        return false;
    }
    if (face.h_WordG == 0 || face.h_MouthG == 0)
        return false;
    for (const MouthPositionChannels& p : face.positions)
        if (p.h_MouthVactive && p.h_MouthPositionHasChannelsAssigned() == 0)
            return false;
    face.WActive = 1;
    return true;
}

std::vector<const RawChan*> controlChannelChoices(const ChannelTable& channels, std::uint8_t kind) {
    std::vector<const RawChan*> out;
    // The scan stops once kMaxControlChoices channels have matched.
    for (std::size_t i = 0; i < channels.size() && out.size() < kMaxControlChoices; ++i) {
        const RawChan& c = channels[i];
        if (c.active && c.isSpecialOnly() && c.h_SpecialChannel == kind)
            out.push_back(&c);
    }
    return out;
}

void setFaceControlChannel(FaceChannels& face, bool word, GuidKey key) {
    (word ? face.h_WordG : face.h_MouthG) = key;
    // A face with either key cleared could not be enabled by toggleFaceEnabled, so it is disabled
    // here as well.
    if (key == 0)
        face.WActive = 0;
}

std::vector<const RawChan*> animationChannelChoices(const ChannelTable& channels) {
    std::vector<const RawChan*> out;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = channels[i];
        if (c.active && c.pixelPlane == 0 && c.h_LightingSegment == 0 && !isControlChannel(c))
            out.push_back(&c);
    }
    return out;
}

std::string positionCellText(const MouthPositionChannels& position) {
    // Empty text for an unusable position or one with no channels.
    if (!position.h_MouthVactive || position.h_MouthPositionHasChannelsAssigned() == 0)
        return {};
    return std::to_string(position.h_MouthPositionHasChannelsAssigned()) + " Channels";
}

void copyFaceColumn(FaceMouthTable& table, std::size_t from, std::size_t to) {
    // Out-of-range faces leave the table unchanged; the whole column is copied as one array.
    if (from < kFaces && to < kFaces)
        table.cells[to] = table.cells[from];
}

} // namespace vxo
