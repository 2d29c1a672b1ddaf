#include "channels/SelectChannels.h"

#include "model/MemberLimit.h"

#include "model/ChannelTable.h"
#include "session/Session.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace vxo {

bool eligibleForGroup(const RawChan& c) {
    return c.active && c.h_SpecialChannel <= 3;
}

bool eligibleForMembers(const RawChan& c) {
    return c.active && isOrdinary(c);
}

ChannelPickModel::ChannelPickModel(const Session& session, Eligible eligible,
                                   const std::vector<GuidKey>& members, bool listEveryChannel)
    : m_session(session), m_eligible(std::move(eligible)) {
    std::unordered_set<GuidKey> seen;
    for (GuidKey k : members)
        if (k != 0 && seen.insert(k).second)
            m_members.push_back(k);
    build(listEveryChannel);
}

void ChannelPickModel::build(bool everyChannel) {
    m_rows.clear();
    const ChannelTable& channels = m_session.channels();
    auto rowOf = [](const RawChan& c, bool work, std::int64_t order) {
        return PickRow{c.name, c.controller, c.controllerChannel, c.color, work, order, c.h_RGB != 0, c.key};
    };
    // Members keep their place in the list as their Order, so saving unchanged keeps it.
    std::unordered_map<GuidKey, std::int64_t> position;
    for (GuidKey k : m_members) {
        const RawChan* c = channels.findByKey(k);
        if (!c || !m_eligible(*c))
            continue;
        position.emplace(k, static_cast<std::int64_t>(position.size()) + 1);
        if (!everyChannel)
            m_rows.push_back(rowOf(*c, true, position[k]));
    }
    if (!everyChannel)
        return;
    std::vector<const RawChan*> listed;
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (m_eligible(channels[i]))
            listed.push_back(&channels[i]);
    std::stable_sort(listed.begin(), listed.end(),
                     [](const RawChan* a, const RawChan* b) { return a->displayOrder < b->displayOrder; });
    const auto after = static_cast<std::int64_t>(position.size()) + 1;
    for (const RawChan* c : listed) {
        const auto it = position.find(c->key);
        m_rows.push_back(it != position.end() ? rowOf(*c, true, it->second)
                                              : rowOf(*c, false, after + c->displayOrder));
    }
}

void ChannelPickModel::setWork(std::size_t row, bool on) {
    if (row < m_rows.size())
        m_rows[row].work = on;
}

void ChannelPickModel::setOrder(std::size_t row, std::int64_t order) {
    if (row < m_rows.size())
        m_rows[row].order = order;
}

void ChannelPickModel::setRowName(std::size_t row, std::string name) {
    if (row < m_rows.size())
        m_rows[row].name = std::move(name);
}

void ChannelPickModel::check(const std::vector<std::size_t>& selection, bool on) {
    for (std::size_t r : selection)
        setWork(r, on);
}

void ChannelPickModel::fill(const std::vector<std::size_t>& selection, std::int64_t value) {
    for (std::size_t r : selection)
        setOrder(r, value);
}

void ChannelPickModel::renumber(const std::vector<std::size_t>& selection, std::int64_t start,
                                bool increment) {
    std::vector<std::size_t> rows = selection;
    std::sort(rows.begin(), rows.end());
    for (std::size_t r : rows) {
        setOrder(r, start);
        start += increment ? 1 : -1;
    }
}

void ChannelPickModel::modifyList() {
    // What is checked now counts as the present members.
    std::vector<GuidKey> members;
    for (std::size_t i : checkedInOrder())
        members.push_back(m_rows[i].key);
    m_members = members;
    build(true);
}

std::vector<std::size_t> ChannelPickModel::checkedInOrder() const {
    std::vector<std::size_t> idx(m_rows.size());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::stable_sort(idx.begin(), idx.end(),
                     [&](std::size_t a, std::size_t b) { return m_rows[a].order < m_rows[b].order; });
    std::erase_if(idx, [&](std::size_t i) { return !m_rows[i].work; });
    return idx;
}

namespace {

ChannelPickModel::Eligible eligibleFor(GroupKind kind) {
    if (kind == GroupKind::DisplayGroup)
        return eligibleForGroup;
    return eligibleForMembers;
}

std::vector<GuidKey> memberKeys(const Session& session, GroupKind kind, std::string_view group,
                                GuidKey parent) {
    if (kind == GroupKind::DisplayGroup) {
        for (const ViewGroup& g : session.tables().groups)
            if (equalsNoCase(g.name, group))
                return g.channels();
        return {};
    }
    const RawChan* c = session.channels().findByKey(parent);
    return c && c->hasMemberList ? c->members.slots() : std::vector<GuidKey>{};
}

} // namespace

SelectChannelsModel::SelectChannelsModel(Session& session, GroupKind kind)
    : SelectChannelsModel(session, kind, {}, 0, {}) {}

SelectChannelsModel::SelectChannelsModel(Session& session, GroupKind kind, std::string name, GuidKey parent,
                                         const std::vector<GuidKey>& members)
    : m_session(session), m_kind(kind), m_new(name.empty() && parent == 0), m_name(std::move(name)),
      m_parent(parent), m_grid(session, eligibleFor(kind), members, m_new) {}

SelectChannelsModel SelectChannelsModel::forGroup(Session& session, std::string_view name) {
    const ViewGroup* g = findGroup(session, name);
    if (!g)
        return SelectChannelsModel(session, GroupKind::DisplayGroup);
    return SelectChannelsModel(session, GroupKind::DisplayGroup, g->name, 0,
                               memberKeys(session, GroupKind::DisplayGroup, g->name, 0));
}

SelectChannelsModel SelectChannelsModel::forParent(Session& session, GroupKind kind, GuidKey parent) {
    const RawChan* c = session.channels().findByKey(parent);
    if (!c)
        return SelectChannelsModel(session, kind);
    return SelectChannelsModel(session, kind, c->name, parent, memberKeys(session, kind, {}, parent));
}

bool SelectChannelsModel::save() {
    return m_kind == GroupKind::DisplayGroup ? saveGroup() : saveParent();
}

bool SelectChannelsModel::saveGroup() {
    UserPrompts& prompts = m_session.prompts();
    auto& groups = m_session.tables().groups;
    ViewGroup* group = nullptr;
    if (m_new) {
        if (m_name.size() < 2) {
            prompts.message(kGroupNameMissing);
            return false;
        }
        if (findGroup(m_session, m_name)) {
            prompts.message(kGroupNameExists);
            return false;
        }
        groups.emplace_back().name = m_name;
        group = &groups.back();
        m_new = false;
    } else {
        group = findGroup(m_session, m_name);
        if (!group)
            return false;
        group->clearChannels();
    }
    ChannelTable& channels = m_session.channels();
    const auto& rows = m_grid.rows();
    for (std::size_t i : m_grid.checkedInOrder()) {
        if (!group->add(rows[i].key))
            break;
        if (RawChan* c = channels.findByKey(rows[i].key))
            c->name = rows[i].name;
    }
    // A segment parent in the group stands for its members.
    std::unordered_set<GuidKey> hidden;
    for (GuidKey k : group->channels())
        if (const RawChan* c = channels.findByKey(k); c && c->h_SegmentChannel != 0)
            channels.forEachMemberRecursive(*c, [&](RawChan& m) { hidden.insert(m.key); });
    if (!hidden.empty()) {
        const std::vector<GuidKey> keys = group->channels();
        group->clearChannels();
        for (GuidKey k : keys)
            if (!hidden.contains(k))
                group->add(k);
    }
    m_session.flags().modified = true;
    return true;
}

bool SelectChannelsModel::saveParent() {
    UserPrompts& prompts = m_session.prompts();
    const bool plane = m_kind == GroupKind::PixelPlane;
    if (m_new && m_name.size() < 2) {
        prompts.message(plane ? kPixelPlaneNameMissing : kSegmentNameMissing);
        return false;
    }
    const std::vector<std::size_t> checked = m_grid.checkedInOrder();
    const auto& rows = m_grid.rows();
    const auto rgbCount =
        std::count_if(checked.begin(), checked.end(), [&](std::size_t i) { return rows[i].rgb; });
    if (!plane && rgbCount != 0 && static_cast<std::size_t>(rgbCount) != checked.size()) {
        prompts.message(kSegmentMixedColors);
        return false;
    }
    ChannelTable& channels = m_session.channels();
    // Members past the parent's cell count would be lost at the next save.
    const RawChan* existing = m_new ? nullptr : channels.findByKey(m_parent);
    const std::uint32_t cells = existing ? existing->cellCount : m_session.document().numberOfTimeCells();
    const auto members = std::count_if(checked.begin(), checked.end(),
                                       [&](std::size_t i) { return !existing || rows[i].key != existing->key; });
    if (static_cast<std::size_t>(members) > memberCapacity(cells)) {
        prompts.message(memberLimitMessage(cells));
        return false;
    }
    RawChan* parent = nullptr;
    if (m_new) {
        ChannelSpec spec;
        spec.key = m_session.newKey();
        spec.name = m_name;
        spec.color = kNewParentColor;
        spec.rgb = plane || (rgbCount != 0) ? 1 : 0;
        spec.segment = 1;
        parent = m_session.addChannel(spec);
        if (!parent)
            return false;
        parent->pixelPlane = plane ? 1 : 0;
        m_parent = parent->key;
        m_new = false;
    } else {
        parent = channels.findByKey(m_parent);
        if (!parent)
            return false;
        if (!plane && !checked.empty())
            parent->h_RGB = rgbCount != 0 ? 1 : 0;
    }
    parent->ensureColorArray();
    parent->hasMemberList = true;
    if (plane)
        channels.forEachMemberRecursive(*parent, [&](RawChan& m) {
            if (m.h_PPGuid == parent->key)
                m.h_PPGuid = 0;
        });
    parent->members.clear();
    for (std::size_t i : checked) {
        RawChan* m = channels.findByKey(rows[i].key);
        if (!m || m == parent || !parent->members.add(m->key))
            continue;
        if (plane)
            m->h_PPGuid = parent->key;
    }
    m_session.flags().modified = true;
    return true;
}

} // namespace vxo
