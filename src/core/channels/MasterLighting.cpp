/*
 * Applies lighting channels as scale factors over other channels' levels, and edits the lighting
 * channels through a dialog model. lightingTargets decides which lighting channel scales which
 * channels and in what order. applyLighting renders the affected channels from their effects,
 * repaints touched pixel planes, renders each lighting channel and scales its members.
 * lightingScales gives the same pairing without changing anything. MasterLightingModel keeps its
 * rows apart from the channel table until ok writes them back and calls applyLighting.
 */
#include "channels/MasterLighting.h"

#include "editor/Renderer.h"
#include "model/ChannelTable.h"
#include "model/LightingScale.h"
#include "session/Session.h"
#include "support/Progress.h"

#include <algorithm>

namespace vxo {

namespace {

void scale(RawChan& m, const std::vector<float>& lighting) {
    scaleByLighting(m.levels, m.colors, lighting);
}

// Kind 1 is the master and kind 2 a sub lighting channel, matching the rows below. The channel
// must be active and have its lighting-active flag set.
bool isLightingActive(const RawChan& c, std::uint8_t kind) {
    return c.active && c.h_LightingSegment == kind && c.h_LightingSegmentActive != 0;
}

// Each active lighting channel with the channels it scales, in the order they apply: every
// sub lighting channel over its members, then the master over every ordinary channel.
struct LightingTarget {
    RawChan* lighting = nullptr;
    std::vector<RawChan*> members;
};

// Sub lighting channels are taken in table order. Only the first active master is used, and it is
// appended last, so a channel under both is scaled by the sub first and then by the master. A
// sub's members count only if they are active, not lighting channels themselves, and have levels.
std::vector<LightingTarget> lightingTargets(ChannelTable& channels) {
    std::vector<LightingTarget> targets;
    RawChan* master = nullptr;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (isLightingActive(channels[i], 2))
            targets.push_back({&channels[i], {}});
        else if (!master && isLightingActive(channels[i], 1))
            master = &channels[i];
    }
    for (LightingTarget& t : targets)
        channels.forEachMemberRecursive(*t.lighting, [&](RawChan& m) {
            if (m.active && m.h_LightingSegment == 0 && !m.levels.empty())
                t.members.push_back(&m);
        });
    if (master) {
        LightingTarget& t = targets.emplace_back(LightingTarget{master, {}});
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (channels[i].active && isOrdinary(channels[i]))
                t.members.push_back(&channels[i]);
    }
    return targets;
}

} // namespace

// Stores pointers to the lighting channels' own level arrays, not copies, in target order. A
// channel under two lighting channels gets two entries.
LightingScales lightingScales(Session& session) {
    LightingScales out;
    for (const LightingTarget& t : lightingTargets(session.channels()))
        for (const RawChan* m : t.members)
            out[m->key].push_back(&t.lighting->levels);
    return out;
}

std::unordered_set<GuidKey> applyLighting(Session& session, EffectStore& store, Progress& progress) {
    ChannelTable& channels = session.channels();
    const std::vector<LightingTarget> targets = lightingTargets(channels);

    std::unordered_set<GuidKey> controlled;
    for (const LightingTarget& t : targets)
        for (const RawChan* m : t.members)
            controlled.insert(m->key);
    progress.begin("Channel Count", controlled.size() + targets.size());
    std::uint64_t done = 0;

    // Start from the effects' own levels, pixel planes painted over their pixels as a
    // rebuild does, so the lighting is applied once.
    Renderer renderer(session, store);
    // Renders from their effects the non-plane channels that are controlled now or were last time.
    // lightingControlled is then updated on every channel, so the next call knows which channels
    // to restore.
    std::unordered_set<GuidKey> rendered;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& c = channels[i];
        // Channels scaled last time but no longer controlled get their own levels back.
        const bool wanted = controlled.contains(c.key);
        if (c.active && c.pixelPlane == 0 && (wanted || c.lightingControlled)) {
            renderer.renderChannel(c);
            rendered.insert(c.key);
        }
        c.lightingControlled = wanted;
    }
    // A pixel plane is rendered again when any member at any depth was just rendered, so the plane
    // paints over its pixels before scaling.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& plane = channels[i];
        if (!plane.active || plane.pixelPlane == 0)
            continue;
        bool touched = false;
        channels.forEachMemberRecursive(plane,
                                        [&](RawChan& m) { touched = touched || rendered.contains(m.key); });
        if (touched)
            renderer.renderPixelPlane(plane);
    }

    // Each lighting channel is rendered to get its current levels, and its members are then scaled
    // by them. Progress advances by the member count plus one per target.
    for (const LightingTarget& t : targets) {
        renderer.renderLighting(*t.lighting);
        for (RawChan* m : t.members)
            scale(*m, t.lighting->levels);
        progress.step(done += t.members.size() + 1);
    }
    progress.end();
    return controlled;
}

MasterLightingModel::MasterLightingModel(Session& session) : m_session(session) {
    const ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = channels[i];
        if (!c.active || c.h_LightingSegment == 0)
            continue;
        // Rows come only from active channels with a lighting kind. Members come from the non-zero
        // slots, and only when the channel has a member list.
        Row r{c.h_LightingSegmentActive != 0, c.name, c.h_LightingSegment, {}, c.key};
        if (c.hasMemberList)
            for (GuidKey k : c.members.slots())
                if (k != 0)
                    r.members.push_back(k);
        m_rows.push_back(std::move(r));
    }
}

void MasterLightingModel::setActive(std::size_t row, bool on) {
    if (row < m_rows.size())
        m_rows[row].active = on;
}

void MasterLightingModel::setName(std::size_t row, std::string name) {
    if (row < m_rows.size())
        m_rows[row].name = std::move(name);
}

void MasterLightingModel::addNew() {
    // Key 0 marks the row as new, and ok creates its channel.
    m_rows.push_back({true, std::string(kNewLightingName), 2, {}, 0});
}

std::optional<ChannelPickModel> MasterLightingModel::lightingChannels(std::size_t row) const {
    if (row >= m_rows.size() || m_rows[row].kind != 2)
        return std::nullopt;
    // Built from the row's members through eligibleForMembers; the row changes only when
    // setMembers is called.
    return ChannelPickModel(m_session, eligibleForMembers, m_rows[row].members, true);
}

void MasterLightingModel::setMembers(std::size_t row, const ChannelPickModel& picked) {
    if (row >= m_rows.size() || m_rows[row].kind != 2)
        return;
    std::vector<GuidKey>& members = m_rows[row].members;
    members.clear();
    // Members follow the checked order and stop at MemberList::kMaxSlots.
    for (std::size_t i : picked.checkedInOrder())
        if (members.size() < MemberList::kMaxSlots)
            members.push_back(picked.rows()[i].key);
}

// Rows are written in order, and a new row gets a fresh key, white colour and the sub lighting
// kind. If adding a channel fails, ok returns false with earlier rows already written and no
// lighting applied. Rows whose channel is gone are skipped, and a channel is never made its own
// member.
bool MasterLightingModel::ok(EffectStore& store, Progress& progress) {
    ChannelTable& channels = m_session.channels();
    for (Row& r : m_rows) {
        RawChan* c = r.key != 0 ? channels.findByKey(r.key) : nullptr;
        if (r.key == 0) {
            ChannelSpec spec;
            spec.key = m_session.newKey();
            spec.name = r.name;
            spec.color = 0xFFFFFF;
            spec.lightingSegment = 2;
            c = m_session.addChannel(spec);
            if (!c)
                return false;
            r.key = c->key;
        }
        if (!c)
            continue;
        c->h_LightingSegmentActive = r.active ? 1 : 0;
        c->name = r.name;
        if (r.kind == 2 && c->hasMemberList) {
            c->members.clear();
            for (GuidKey k : r.members)
                if (k != c->key)
                    c->members.add(k);
        }
    }
    m_session.flags().modified = true;
    applyLighting(m_session, store, progress);
    return true;
}

} // namespace vxo
