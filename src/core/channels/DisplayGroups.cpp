/*
 * Manages display groups, segment parents and pixel planes: it lists them for the chooser, deletes
 * them and builds the grid rows for the active group. GroupChooserModel lists entries from
 * chooserEntries, and its remove calls deleteGroup, deleteSegment or deletePixelPlane before
 * listing again. activateGroup looks a group up by name, ignoring case. It refreshes each segment
 * parent the group holds through refreshSegment, which rebuilds the parent's effects from its
 * members inside the store's exclusive section, and then fills the grid. The deleting functions
 * mark the session modified and take the channel out of every group with removeFromGroups.
 */
#include "channels/DisplayGroups.h"

#include "editor/Renderer.h"
#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace vxo {

// Compares byte by byte through std::tolower. Each char is cast to unsigned char first, because
// tolower is undefined for negative values other than EOF. Lengths must match first, so "Tree" and
// "tree " differ.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Display groups come from the group table with key 0. The other kinds list only active channels
// that are segment parents or pixel planes, in channel table order. Their keys are kept so remove
// can find the channel again.
std::vector<ChooserEntry> chooserEntries(const Session& session, GroupKind kind) {
    std::vector<ChooserEntry> out;
    if (kind == GroupKind::DisplayGroup) {
        for (const ViewGroup& g : session.tables().groups)
            out.push_back({g.name, 0});
        return out;
    }
    const ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = channels[i];
        if (!c.active)
            continue;
        if (kind == GroupKind::Segment ? isSegmentParent(c) : isPixelPlane(c))
            out.push_back({c.name, c.key});
    }
    return out;
}

// Returns the first group whose name matches, ignoring case, or null. The pointer refers into the
// session's group table.
ViewGroup* findGroup(Session& session, std::string_view name) {
    for (ViewGroup& g : session.tables().groups)
        if (equalsNoCase(g.name, name))
            return &g;
    return nullptr;
}

GroupChooserModel::GroupChooserModel(Session& session, GroupKind kind, std::string_view title)
    : m_session(session), m_kind(kind), m_title(title), m_entries(chooserEntries(session, kind)) {}

// An absent or out-of-range index shows the message and returns Open, so the dialog stays up.
// m_chosen keeps whatever it held before.
GroupChooserModel::Outcome GroupChooserModel::ok(std::optional<std::size_t> selected) {
    if (!selected || *selected >= m_entries.size()) {
        m_session.prompts().message(kNoSelectionMade);
        return Outcome::Open;
    }
    m_chosen = m_entries[*selected];
    return Outcome::Chosen;
}

// Clears any earlier choice, so a caller reading chosen() after New sees nothing.
GroupChooserModel::Outcome GroupChooserModel::requestNew() {
    m_chosen.reset();
    return Outcome::NewRequested;
}

// For segments and pixel planes the channel is looked up again by key. If it is gone, nothing is
// deleted, but the list is still rebuilt. When the user answers No in deletePixelPlane, the list
// is also just rebuilt unchanged.
void GroupChooserModel::remove(std::optional<std::size_t> selected, EffectStore& store, GridRows& grid,
                               Progress& progress) {
    if (!selected || *selected >= m_entries.size()) {
        m_session.prompts().message(kNoSelectionMade);
        return;
    }
    // The entry is copied, not referenced, because relisting at the end replaces m_entries.
    const ChooserEntry entry = m_entries[*selected];
    if (m_kind == GroupKind::DisplayGroup) {
        deleteGroup(m_session, grid, entry.name);
    } else if (RawChan* c = m_session.channels().findByKey(entry.key)) {
        if (m_kind == GroupKind::Segment)
            deleteSegment(m_session, *c);
        else
            deletePixelPlane(m_session, store, *c, progress);
    }
    // After relisting, indices shown earlier no longer hold, so the view must read entries()
    // again.
    m_entries = chooserEntries(m_session, m_kind);
}

namespace {

// "All off" is dropped on a plane like any file effect and blanks its members, so a plane
// keeps it and deleting the plane clears under it.
bool isPixelPlaneEffect(std::uint16_t cmd) {
    return cmd == kPixelPlane || cmd == kPixelPlaneAllOff;
}

// Copies the cell/key pairs out first, so callers can change the CellKeys while walking the copy.
std::vector<CellKeys::Entry> entriesOf(const CellKeys& keys) {
    std::vector<CellKeys::Entry> out;
    out.reserve(keys.count());
    keys.forEach([&](std::uint32_t cell, GuidKey key) { out.push_back({cell, key}); });
    return out;
}

// Runs inside the store's exclusive section, walking a copy of the plane's cells.
void keepPixelPlaneEffects(EffectStore& store, RawChan& plane) {
    store.exclusive([&] {
        EffectData e;
        for (const auto& entry : entriesOf(plane.ChanEffects)) {
            // A cell is set to 0 when its record reads and is not a plane or All off effect, or
            // when its record is not found. Every other read result keeps the cell.
            const int r = store.readEffect(entry.key, e);
            // A failing read says nothing about the record: keep its key.
            if ((r == kStoreOk && !isPixelPlaneEffect(e.E_Cmd)) || r == kStoreNotFound)
                plane.ChanEffects.set(entry.cell, 0);
        }
    });
}

// Lengths of effect records, read once each; an unreadable record covers its start cell.
class LengthCache {
public:
    // Each key is read from the store at most once per cache. Lengths are stored as at least 1, so
    // a record of length 0 and a record that fails to read both return 1 and still mark their
    // start cell.
    explicit LengthCache(EffectStore& store) : m_store(store) {}
    std::uint32_t operator()(GuidKey key) {
        const auto it = m_lengths.find(key);
        if (it != m_lengths.end())
            return it->second;
        EffectData e;
        const std::uint32_t length = m_store.readEffect(key, e) == kStoreOk ? e.E_Length : 0;
        return m_lengths[key] = std::max<std::uint32_t>(length, 1);
    }

private:
    EffectStore& m_store;
    std::unordered_map<GuidKey, std::uint32_t> m_lengths;
};

void markCells(std::vector<bool>& mask, std::uint32_t first, std::uint32_t length) {
    // Adds in 64 bits so first plus length cannot wrap, and stops at the mask's size. Example:
    // first 98 and length 5 on a mask of 100 marks cells 98 and 99 only.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{first} + length, mask.size());
    for (std::uint64_t c = first; c < end; ++c)
        mask[c] = true;
}

// Marks the cells where the member's starts or lengths differ from the reference's.
void markMismatches(const CellKeys& reference, const CellKeys& member, LengthCache& lengthOf,
                    std::vector<bool>& mask) {
    const auto a = entriesOf(reference);
    const auto b = entriesOf(member);
    std::size_t i = 0, j = 0;
    // A merge by cell, which expects both lists in ascending cell order. A start that only one
    // side has marks that effect's whole length. A shared start marks nothing when the lengths
    // match, even if the keys differ, and otherwise marks the longer length. Example: reference
    // length 3 at cell 5 against member length 4 at cell 5 marks cells 5 to 8.
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].cell < b[j].cell)) {
            markCells(mask, a[i].cell, lengthOf(a[i].key));
            ++i;
        } else if (i == a.size() || b[j].cell < a[i].cell) {
            markCells(mask, b[j].cell, lengthOf(b[j].key));
            ++j;
        } else {
            const std::uint32_t la = lengthOf(a[i].key);
            const std::uint32_t lb = lengthOf(b[j].key);
            if (la != lb)
                markCells(mask, a[i].cell, std::max(la, lb));
            ++i;
            ++j;
        }
    }
}

// Only active members at any depth count. The parent takes the first member's keys, and every
// later member is compared with that first member, not with each other.
void refreshSegmentParent(Session& session, EffectStore& store, RawChan& parent) {
    std::vector<RawChan*> members;
    session.channels().forEachMemberRecursive(parent, [&](RawChan& m) {
        if (m.active)
            members.push_back(&m);
    });
    // Cleared first, so a parent with no active members ends with no effects at all.
    parent.ChanEffects.clear();
    if (members.empty())
        return;
    const RawChan& first = *members.front();
    first.ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) { parent.ChanEffects.set(cell, key); });

    store.exclusive([&] {
        LengthCache lengthOf(store);
        // The mask is sized from the parent after the first member's keys are copied in; markCells
        // drops any marks past that size.
        std::vector<bool> mismatch(parent.ChanEffects.size(), false);
        for (std::size_t m = 1; m < members.size(); ++m)
            markMismatches(first.ChanEffects, members[m]->ChanEffects, lengthOf, mismatch);

        const std::uint32_t cells = static_cast<std::uint32_t>(mismatch.size());
        // Walks the mask in runs of marked cells. Each run's cells are cleared on the parent, and
        // one grey level effect is added at the run's start. A run stops at UINT16_MAX cells
        // because E_Length is 16 bits, and a longer run continues as another effect. Example:
        // marks on cells 10 to 14 clear 10..14 and add one effect at 10 with length 5.
        for (std::uint32_t c = 0; c < cells;) {
            if (!mismatch[c]) {
                ++c;
                continue;
            }
            std::uint32_t end = c;
            while (end < cells && mismatch[end] && end - c < UINT16_MAX)
                ++end;
            parent.ChanEffects.clearRange(c, end - 1);
            EffectData e = session.newEffect();
            e.E_Cmd = kLevel;
            e.E_Active = 1;
            e.E_Length = static_cast<std::uint16_t>(end - c);
            // The level is the document's default level, and the colour is the grey
            // kMismatchColor.
            e.E_LevelValue = session.document().DefaultLevel;
            e.E_RGBcolor = kMismatchColor;
            e.E_SegmentMismatchEffect = 1;
            // If adding fails, the run stays empty on the parent, and the loop moves on either
            // way.
            if (store.addNewEffect(e, session.keys()) == kStoreOk)
                parent.ChanEffects.set(c, e.E_Guid);
            c = end;
        }
    });
}

} // namespace

// Pixel planes are tested before the segment flag, so a plane never takes the segment rebuild. A
// channel that is neither is left alone.
void refreshSegment(Session& session, EffectStore& store, RawChan& parent) {
    if (isPixelPlane(parent))
        keepPixelPlaneEffects(store, parent);
    else if (parent.h_SegmentChannel != 0)
        refreshSegmentParent(session, store, parent);
}

bool activateGroup(Session& session, EffectStore& store, GridRows& grid, std::string_view name) {
    // An empty name returns true and leaves the grid untouched.
    if (name.empty())
        return true;
    const ViewGroup* group = findGroup(session, name);
    if (!group) {
        session.prompts().message(kSyncErrorGroupName);
        return false;
    }
    // Rows are cleared only after the group is found, so an unknown name leaves the grid as it
    // was.
    grid.rows.clear();
    ChannelTable& channels = session.channels();
    const std::vector<GuidKey> keys = group->channels();

    // First pass: collect the keys of every member, at any depth, of the active segment parents in
    // this group. Those members can then be left out of the rows when showMembers is off.
    std::unordered_set<GuidKey> members;
    for (GuidKey k : keys)
        if (const RawChan* c = channels.findByKey(k); c && c->active && c->h_SegmentChannel != 0)
            channels.forEachMemberRecursive(*c, [&](RawChan& m) { members.insert(m.key); });

    std::unordered_set<GuidKey> refreshed;
    for (GuidKey k : keys) {
        RawChan* c = channels.findByKey(k);
        // A key with no channel stops with a message and returns false; rows added so far stay in
        // the grid.
        if (!c) {
            session.prompts().message(kSyncErrorFindingChannel);
            return false;
        }
        if (!c->active)
            continue;
        // The refreshed set stops a key listed twice from being rebuilt twice. The refresh happens
        // before the member check, so a parent is rebuilt even when its own row is then skipped.
        if (c->h_SegmentChannel != 0 && refreshed.insert(k).second)
            refreshSegment(session, store, *c);
        if (members.contains(k) && !grid.showMembers)
            continue;
        // At kMaxRows the loop stops, so later channels are neither refreshed nor shown.
        if (grid.rows.size() >= GridRows::kMaxRows)
            break;
        grid.rows.push_back(k);
    }
    return true;
}

// Groups without the key are left as they are. The others are rebuilt from a copy of their keys
// without this one, keeping order. Setting the modified flag is left to the callers.
void removeFromGroups(Session& session, GuidKey key) {
    for (ViewGroup& g : session.tables().groups) {
        const std::vector<GuidKey> keys = g.channels();
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            continue;
        g.clearChannels();
        for (GuidKey k : keys)
            if (k != key)
                g.add(k);
    }
}

// Every group is rebuilt, keeping, in order, only keys whose channel exists and is active. Each
// other key counts once for each group it was in.
std::size_t repairGroups(Session& session) {
    std::size_t dropped = 0;
    for (ViewGroup& g : session.tables().groups) {
        const std::vector<GuidKey> keys = g.channels();
        g.clearChannels();
        for (GuidKey k : keys) {
            const RawChan* c = session.channels().findByKey(k);
            if (c && c->active)
                g.add(k);
            else
                ++dropped;
        }
    }
    // Marks the session modified only when something was dropped, so a clean table does not look
    // edited.
    if (dropped != 0)
        session.flags().modified = true;
    return dropped;
}

void deleteGroup(Session& session, GridRows& grid, std::string_view name) {
    auto& groups = session.tables().groups;
    const auto it = std::find_if(groups.begin(), groups.end(),
                                 [&](const ViewGroup& g) { return equalsNoCase(g.name, name); });
    if (it == groups.end()) {
        session.prompts().message(kSyncErrorRemovingGroup);
        return;
    }
    std::string& active = session.document().h_WhichViewableWorkGroupIsActive;
    // When the deleted group is the active one, its name is cleared and the grid emptied, so no
    // rows remain from a group that no longer exists.
    if (equalsNoCase(active, it->name)) {
        active.clear();
        grid.rows.clear();
    }
    groups.erase(it);
    session.flags().modified = true;
}

void deleteSegment(Session& session, RawChan& parent) {
    // Only the parent's flags change; its members and their effects are not touched.
    parent.active = 0;
    parent.h_SegmentChannel = 0;
    removeFromGroups(session, parent.key);
    session.flags().modified = true;
}

bool deletePixelPlane(Session& session, EffectStore& store, RawChan& plane, Progress& progress) {
    // Any answer but Yes returns false before anything changes.
    if (session.prompts().askYesNo(kRemovePixelPlaneQuestion) != Answer::Yes)
        return false;
    ChannelTable& channels = session.channels();
    std::vector<RawChan*> members;
    channels.forEachMemberRecursive(plane, [&](RawChan& m) { members.push_back(&m); });

    // Collects, inside the exclusive section, the cells holding plane or All off effects on the
    // plane. Records that fail to read are left out.
    std::vector<std::uint32_t> cells;
    store.exclusive([&] {
        EffectData e;
        for (const auto& entry : entriesOf(plane.ChanEffects))
            if (store.readEffect(entry.key, e) == kStoreOk && isPixelPlaneEffect(e.E_Cmd))
                cells.push_back(entry.cell);
    });
    progress.begin("Channel Count", cells.size() + members.size());
    std::uint64_t done = 0;
    // Only the start cell of each such effect is cleared on every member, and the members are then
    // rendered again. Progress counts one step per cell and one per member.
    for (std::uint32_t cell : cells) {
        for (RawChan* m : members)
            m->ChanEffects.set(cell, 0);
        progress.step(++done);
    }
    Renderer renderer(session, store);
    for (RawChan* m : members) {
        renderer.renderChannel(*m);
        // A member's plane link is cleared only when it names this plane.
        if (m->h_PPGuid == plane.key)
            m->h_PPGuid = 0;
        progress.step(++done);
    }
    progress.end();

    // The plane is retired last: it loses its members, stops being a plane or segment, becomes
    // inactive and leaves every group.
    plane.members.clear();
    plane.pixelPlane = 0;
    plane.h_SegmentChannel = 0;
    plane.active = 0;
    removeFromGroups(session, plane.key);
    session.flags().modified = true;
    return true;
}

bool haveGroupToUse(Session& session) {
    if (!session.tables().groups.empty())
        return true;
    session.prompts().message(kNoViewableGroupYet);
    return false;
}

void useGroup(Session& session, EffectStore& store, GridRows& grid, std::string_view name) {
    // The modified flag is set only when the name actually changes; the group is activated again
    // either way.
    if (session.document().h_WhichViewableWorkGroupIsActive != name) {
        session.document().h_WhichViewableWorkGroupIsActive = std::string(name);
        session.flags().modified = true; // the active group is saved with the sequence
    }
    activateGroup(session, store, grid, name);
}

} // namespace vxo
