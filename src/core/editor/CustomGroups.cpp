/*
 * Manages custom groups, which are named chains of template elements linked by previous and next
 * keys in a TemplateTable, and lays them onto channels as effects. The free functions walk and
 * list the chains. TemplateEditorModel copies one chain into editable rows, validates them and
 * writes a fresh chain back. validateExecution and CustomGroupRunner place a chain over a selected
 * box of rows and cells. A group's first element has no previous key and carries the name; later
 * elements have empty names.
 */
#include "editor/CustomGroups.h"

#include "editor/Mirror.h"
#include "editor/Ranmar.h"
#include "editor/Renderer.h"
#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace vxo {

namespace {

// Linear search over slots in use; freed slots that still hold the same key are skipped.
std::optional<std::size_t> slotOf(const TemplateTable& table, GuidKey key) {
    const auto& slots = table.slots();
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].inUse && slots[i].h_Guid == key)
            return i;
    return std::nullopt;
}

// Short kind words that become the suffix of placed effect names; an unknown kind gives an empty
// suffix.
std::string_view kindWord(std::uint16_t kind) {
    switch (kind) {
    case kRampUp:
        return "RampUP";
    case kRampDown:
        return "RampDN";
    case kLevel:
        return "Level";
    case kSpecific:
        return "Specific";
    default:
        return "";
    }
}

std::string rowText(std::string_view head, std::int64_t row) {
    return std::string(head) + " - Row " + std::to_string(row) + " is invalid";
}

// Written as a negated range test so that NaN also counts as outside.
bool outside(float v) {
    return !(v >= 0.0f && v <= 100.0f);
}

} // namespace

// Follows next keys from the first slot. It stops at a zero or unknown key, at a slot already
// visited, or after kMaxChainSteps, so a broken or circular link cannot loop forever. An unused or
// out-of-range first slot gives an empty chain.
std::vector<std::size_t> chainSlots(const TemplateTable& table, std::size_t firstSlot) {
    std::vector<std::size_t> out;
    if (firstSlot >= table.slots().size() || !table.slots()[firstSlot].inUse)
        return out;
    std::unordered_set<std::size_t> seen;
    std::optional<std::size_t> at = firstSlot;
    while (at && out.size() < kMaxChainSteps && seen.insert(*at).second) {
        out.push_back(*at);
        const GuidKey next = table.slots()[*at].h_NextGuid;
        at = next == 0 ? std::nullopt : slotOf(table, next);
    }
    return out;
}

// Every slot in use with no previous key starts a group, and groups are listed in table order.
std::vector<std::size_t> groupSlots(const TemplateTable& table) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < table.slots().size(); ++i)
        if (table.slots()[i].inUse && table.slots()[i].h_PrevGuid == 0)
            out.push_back(i);
    return out;
}

std::vector<std::string> groupNames(const TemplateTable& table) {
    std::vector<std::string> out;
    for (std::size_t i : groupSlots(table))
        out.push_back(table.slots()[i].h_Name);
    return out;
}

std::optional<std::size_t> findGroupSlot(const TemplateTable& table, std::string_view name) {
    for (std::size_t i : groupSlots(table))
        if (table.slots()[i].h_Name == name)
            return i;
    return std::nullopt;
}

// Sums the lengths of the chain's elements; elements of 4, 2 and 6 cells give 12.
std::uint32_t chainLength(const TemplateTable& table, std::size_t firstSlot) {
    std::uint32_t total = 0;
    for (std::size_t i : chainSlots(table, firstSlot))
        total += table.slots()[i].h_Length;
    return total;
}

// Rebuilds the table with only the slots in use. The slot indices of the remaining elements shift
// down, so a slot index saved earlier may point at a different element afterwards.
void compactTemplates(TemplateTable& table) {
    TemplateTable kept;
    for (const TemplateElement& e : table.slots())
        if (e.inUse)
            kept.append(e);
    table = std::move(kept);
}

// The type texts the editor rows carry, which validate and apply compare against. Unknown kinds
// read "None", which validate rejects.
std::string_view typeText(std::uint16_t kind) {
    switch (kind) {
    case kRampUp:
        return "Ramp_Up";
    case kRampDown:
        return "Ramp_Down";
    case kLevel:
        return "Level";
    case kSpecific:
        return "Specific";
    default:
        return "None";
    }
}

// ---- group editor -----------------------------------------------------------------------

TemplateEditorModel::TemplateEditorModel(const TemplateTable& table) : m_table(table) {}

// Rows are numbered 1, 2, 3 in chain order for reordering. fromGuid remembers each row's element
// so apply can free it.
TemplateEditorModel::TemplateEditorModel(const TemplateTable& table, std::size_t firstSlot)
    : m_table(table), m_groupSlot(firstSlot) {
    const auto chain = chainSlots(table, firstSlot);
    if (!chain.empty())
        name = table.slots()[chain.front()].h_Name;
    for (std::size_t i : chain) {
        const TemplateElement& e = table.slots()[i];
        Row r;
        r.type = std::string(typeText(e.h_Type));
        r.length = e.h_Length;
        r.start = e.h_StartValue;
        r.end = e.h_EndValue;
        r.level = e.h_LevelValue;
        r.specific = e.h_SpecificValue;
        r.reorder = static_cast<std::int64_t>(rows.size()) + 1;
        r.fromGuid = e.h_Guid;
        rows.push_back(r);
    }
}

// A new row takes the next reorder number and otherwise keeps Row's defaults.
void TemplateEditorModel::addRow() {
    Row r;
    r.reorder = static_cast<std::int64_t>(rows.size()) + 1;
    rows.push_back(r);
}

void TemplateEditorModel::removeRow(std::size_t index) {
    if (index < rows.size())
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
}

// Returns the first problem as a message, or nullopt when all is well. Name checks apply only when
// adding or saving as new. Rows are checked in order, and row numbers in messages start at 1.
std::optional<std::string> TemplateEditorModel::validate() const {
    if (adding() || saveAsNew) {
        if (findGroupSlot(m_table, name))
            return std::string(kNameExists);
        if (name.size() < 3)
            return std::string(kNameMissing);
    }
    if (rows.empty())
        return std::string(kNoEffectRows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const auto n = static_cast<std::int64_t>(i) + 1;
        if (r.length < 1)
            return rowText("Effect Length of " + std::to_string(r.length), n);
        if (r.type == "None")
            return std::string(kTypesStillNone);
        if (r.type == "Ramp_Up" && r.end < r.start)
            return rowText("Ramp Up Start and End Values Reversed", n);
        if (r.type == "Ramp_Down" && r.end > r.start)
            return rowText("Ramp Down Start and End Values Reversed", n);
        if ((r.type == "Ramp_Up" || r.type == "Ramp_Down") && (outside(r.start) || outside(r.end)))
            return rowText("Start and End Values  Invalid", n);
        if (r.type == "Level" && outside(r.level))
            return rowText("Level Value  Invalid", n);
        if (r.type == "Specific" && (r.specific > 255 || r.specific < 0))
            return rowText("Specific Value  Invalid", n);
        if (r.type != "Ramp_Up" && r.type != "Ramp_Down" && r.type != "Level" && r.type != "Specific")
            return "Unknown Type = " + r.type;
        // An element's length is stored in 16 bits.
        if (r.length > 65535)
            return rowText("Effect Length of " + std::to_string(r.length), n);
    }
    return std::nullopt;
}

// Works on a copy and assigns it back only at the end, so a refusal leaves the caller's table
// untouched. When editing, the old chain's slots and any slot a row came from are marked unused
// rather than removed. The new chain is appended with fresh keys.
std::optional<std::string> TemplateEditorModel::apply(TemplateTable& table, KeyGenerator& keys) const {
    TemplateTable work = table;
    std::string groupName = name;
    if (!adding() && !saveAsNew) {
        // The group keeps its name; its old chain goes.
        const auto chain = chainSlots(work, *m_groupSlot);
        if (!chain.empty())
            groupName = work.slots()[chain.front()].h_Name;
        for (std::size_t i : chain)
            work.slot(i).inUse = 0;
        for (const Row& r : rows)
            if (auto s = r.fromGuid ? slotOf(work, r.fromGuid) : std::nullopt)
                work.slot(*s).inUse = 0;
    }
    // "Save As New" leaves the group it started from as it was.
    if (TemplateTable::kMaxElements - work.slots().size() < rows.size()) {
        // Freed slots still count toward the size until the table is compacted. Compacting only
        // when short of room keeps slot indices stable in every other case.
        compactTemplates(work);
        if (TemplateTable::kMaxElements - work.slots().size() < rows.size())
            return std::string(kTemplateTableFull);
    }
    // Rows are put in order of their reorder numbers; the stable sort keeps rows with equal
    // numbers in their listed order.
    std::vector<Row> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Row& a, const Row& b) { return a.reorder < b.reorder; });
    // All keys are drawn before any element is built, so each element can link forward to its
    // successor's key.
    std::vector<GuidKey> newKeys(sorted.size());
    for (GuidKey& k : newKeys)
        k = keys.next();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Row& r = sorted[i];
        TemplateElement e;
        e.inUse = 1;
        e.h_Name = i == 0 ? groupName : std::string();
        e.h_Guid = newKeys[i];
        // Anything that is not a ramp or Level becomes Specific; validate has already rejected
        // every other text.
        e.h_Type = r.type == "Ramp_Up"     ? kRampUp
                   : r.type == "Ramp_Down" ? kRampDown
                   : r.type == "Level"     ? kLevel
                                           : kSpecific;
        if (e.h_Type == kRampUp || e.h_Type == kRampDown) {
            e.h_StartValue = r.start;
            e.h_EndValue = r.end;
        } else if (e.h_Type == kLevel) {
            e.h_LevelValue = r.level;
        } else {
            e.h_SpecificValue = static_cast<std::uint16_t>(r.specific);
        }
        e.h_Length = static_cast<std::uint16_t>(r.length);
        e.h_PrevGuid = i == 0 ? 0 : newKeys[i - 1];
        e.h_NextGuid = i + 1 < sorted.size() ? newKeys[i + 1] : 0;
        work.append(std::move(e));
    }
    table = std::move(work);
    return std::nullopt;
}

// ---- execution --------------------------------------------------------------------------

std::optional<std::string> validateExecution(ExecutionSettings& s, std::uint32_t x, std::uint32_t y,
                                             std::uint32_t total) {
    // Chase needs at least two rows and at least as many cells as rows. It also forces one
    // placement per row by writing into the caller's settings.
    if (s.chase) {
        if (y < 2)
            return std::string(kNotEnoughChase);
        if (x < y)
            return std::string(kNotEnoughDepth);
        s.singleEffectOnly = true;
    }
    // The period must be nonzero, fit in the box and be no shorter than the chain. A 12-cell chain
    // in a 48-cell box accepts periods from 12 to 48.
    if (s.mode == ExecutionSettings::Period && (s.period == 0 || s.period > x || s.period < total))
        return std::string(kPeriodTooSmall);
    if (s.mode == ExecutionSettings::Random && (s.coverage > 35.0f || s.coverage < 2.0f))
        return std::string(kCoverageRange);
    if (s.randomIntensity && s.maximum < s.minimum)
        return std::string(kMinMaxReversed);
    return std::nullopt;
}

// When the box is shorter than the chain, or the chain is empty, there is room for only one
// placement. For example 10 cells and a 12-cell chain give 10 / 12 = 0, which forces single mode.
void openExecution(ExecutionSettings& s, std::uint32_t x, std::uint32_t total) {
    if (total == 0 || x / total == 0)
        s.singleEffectOnly = true;
}

CustomGroupRunner::CustomGroupRunner(Session& session, EffectStore& store, Renderer& renderer,
                                     const std::vector<GuidKey>& rows, Ranmar& rng)
    : m_session(session), m_store(store), m_renderer(renderer), m_rows(rows), m_rng(rng) {}

bool CustomGroupRunner::rowCovered(RawChan& c, std::uint32_t c0, std::uint32_t c1) {
    return !m_renderer.effectsOverlapping(c, c0, c1).empty();
}

bool CustomGroupRunner::placeChain(RawChan& c, std::uint32_t d, const std::vector<std::size_t>& chain,
                                   std::uint32_t total, const ExecutionSettings& s) {
    // Pixel-plane and special channels never take a chain, and an empty chain places nothing.
    if (c.pixelPlane != 0 || c.h_SpecialChannel != 0 || total == 0)
        return false;
    // The chain never reaches past the channel's last cell.
    const std::uint32_t limit = std::min(c.cellCount, m_session.document().numberOfTimeCells());
    // Any effect under the chain refuses it, dark ones (Specific, Level 0) as well: the
    // effects are the test, not the levels they render.
    if (std::uint64_t{d} + total > limit || rowCovered(c, d, d + total - 1))
        return false;
    float intensity = 100.0f;
    // Picks a whole number between the truncated minimum and maximum. With a minimum of 40.7, a
    // maximum of 60.2 and a uniform() of 0.5, lo is 40 and hi is 60, giving 40 + trunc(0.5 × 21) =
    // 50.
    if (s.randomIntensity) {
        const double lo = std::trunc(s.minimum);
        const double hi = std::trunc(s.maximum);
        intensity = static_cast<float>(lo + std::trunc(m_rng.uniform() * (hi - lo + 1.0)));
    }
    const TemplateTable& table = m_session.tables().templates;
    const std::string& name = table.slots()[chain.front()].h_Name;
    for (std::size_t slot : chain) {
        const TemplateElement& el = table.slots()[slot];
        // Only values of exactly 100 take the chosen intensity. A ramp from 0 to 100 therefore
        // ends at it, while every lower value stays as templated.
        auto scaled = [&](float v) {
            return v == 100.0f ? intensity : v;
        };
        EffectData e = m_session.newEffect();
        e.E_Cmd = el.h_Type;
        e.E_Length = el.h_Length;
        e.E_StartValue = scaled(el.h_StartValue);
        e.E_EndValue = scaled(el.h_EndValue);
        e.E_LevelValue = scaled(el.h_LevelValue);
        e.E_SpecificValue = el.h_SpecificValue;
        e.setName(name + "_" + std::string(kindWord(el.h_Type)));
        if (c.h_RGB != 0)
            e.E_RGBcolor = c.color;
        // A failed add returns false at once, and the elements already placed on this row stay.
        if (m_store.addNewEffect(e, m_session.keys()) != kStoreOk)
            return false;
        c.ChanEffects.set(d, e.E_Guid);
        if (c.h_SegmentChannel != 0)
            mirrorAdd(m_session, m_store, c, d, e);
        m_renderer.renderCell(c, d);
        // Each element starts where the previous one ended, so the chain lies in consecutive
        // cells.
        d += el.h_Length;
    }
    m_session.flags().modified = true;
    return true;
}

// Returns the number of chains placed, or nullopt after showing why nothing was tried. It works on
// a copy of the settings because validateExecution may force single mode.
std::optional<int> CustomGroupRunner::execute(const SelectionBox& box, const ExecutionSettings& settings) {
    const TemplateTable& table = m_session.tables().templates;
    const auto first = findGroupSlot(table, settings.groupName);
    const auto chain = first ? chainSlots(table, *first) : std::vector<std::size_t>{};
    std::uint32_t total = 0;
    for (std::size_t i : chain)
        total += table.slots()[i].h_Length;
    if (chain.empty() || total == 0) {
        m_session.prompts().message(kNoGroupElements);
        return std::nullopt;
    }
    // A reversed box, or one reaching past the row list or the document's cells, is refused before
    // any row is touched.
    if (box.firstRow > box.lastRow || box.firstCell > box.lastCell || box.lastRow >= m_rows.size() ||
        box.lastCell >= m_session.document().numberOfTimeCells()) {
        m_session.prompts().message(kBoxOutside);
        return std::nullopt;
    }
    const std::uint32_t x = box.cells();
    const std::uint32_t y = box.rows();
    ExecutionSettings s = settings;
    if (auto why = validateExecution(s, x, y, total)) {
        m_session.prompts().message(*why);
        return std::nullopt;
    }
    const std::uint32_t c0 = box.firstCell;
    const std::uint32_t c1 = box.lastCell;
    // Counts the whole chains that fit in the box, with at least one; 50 cells and a 12-cell chain
    // give 4.
    const std::uint32_t repeats = std::max<std::uint32_t>(x / total, 1);
    // Chase spreads the row starts across the box. With 20 cells and 5 rows the step is 19 / 4 +
    // 0.05 = 4.8, so the rows start at c0 plus 0, 4, 9, 14 and 19.
    const double step = s.chase ? double(x - 1) / double(y - 1) + 0.05 : 0.0;
    std::uint32_t counter = 0;
    std::uint32_t collisions = 0;
    bool locked = true;
    int placed = 0;
    RawChan* above = nullptr;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = m_session.channels().findByKey(m_rows[r]);
        const bool firstVisited = r == box.firstRow;
        RawChan* previous = above;
        above = c;
        // A missing or inactive channel, or one with any effect in the box, is skipped entirely.
        // above still advances, so the next row compares with this one.
        if (!c || !c->active || rowCovered(*c, c0, c1))
            continue;
        // Places one chain per row when only one fits or single mode is set; in chase, each placed
        // row's start moves along by the step.
        if (repeats < 2 || s.singleEffectOnly) {
            const std::uint32_t at =
                s.chase ? c0 + static_cast<std::uint32_t>(std::trunc(counter * step)) : c0;
            if (s.chase)
                ++counter;
            placed += placeChain(*c, at, chain, total, s);
            continue;
        }
        if (s.mode == ExecutionSettings::Period) {
            // Period mode places x / period chains, one period apart. placeChain refuses any that
            // would run past the channel or over a chain placed before.
            for (std::uint32_t k = 0; k < x / s.period; ++k)
                placed += placeChain(*c, c0 + s.period * k, chain, total, s);
        } else if (s.mode == ExecutionSettings::Butted) {
            for (std::uint32_t k = 0; k < repeats; ++k)
                placed += placeChain(*c, c0 + total * k, chain, total, s);
        } else {
            // Random mode places the coverage percentage of the repeat count, with at least one; 4
            // repeats at 30% give trunc(1.2) = 1.
            const auto count = std::max<std::uint32_t>(
                static_cast<std::uint32_t>(std::trunc(double(repeats) * double(s.coverage) / 100.0)), 1);
            auto pick = [&] {
                return c0 + static_cast<std::uint32_t>(std::trunc(m_rng.uniform() * double(x)));
            };
            // Every re-pick counts toward the limit, so the loops below always end.
            auto collide = [&] {
                // After 10000 re-picks over the whole run, the user is told once. From then on,
                // starts are used as first picked.
                if (++collisions > 10000 && locked) {
                    locked = false;
                    m_session.prompts().message(kRandomWontLock);
                }
                return locked;
            };
            for (std::uint32_t n = 0; n < count; ++n) {
                std::uint32_t d = pick();
                // Except on the box's first row, a start that lands on a cell holding an effect in
                // the row above is re-picked.
                while (!firstVisited && previous && previous->ChanEffects.at(d) != 0 && collide())
                    d = pick();
                // A start whose chain would run past the row's cells or over an effect is then
                // re-picked while the limit allows. placeChain still refuses the start if it
                // remains taken.
                while (locked) {
                    const bool taken =
                        std::uint64_t{d} + total > c->ChanEffects.size() || rowCovered(*c, d, d + total - 1);
                    if (!taken || !collide())
                        break;
                    d = pick();
                }
                placed += placeChain(*c, d, chain, total, s);
            }
        }
    }
    // Counts only chains that placeChain actually laid down; refused ones add zero.
    return placed;
}

} // namespace vxo
