/*
 * Keeps the Channel Manager dialog's editable copy of the session's channels as rows, applies each
 * edit to those rows, and writes them back in saveAll. The constructor copies every active channel
 * and first works out which plane each pixel belongs to. Bulk edits take selected row indexes,
 * clean them with inOrder, and most touch only ordinary rows. Numbers pass through fits and
 * largestOf, which report rangeMessage through the session prompts when they refuse. Deleting only
 * marks rows inactive and sets session flags; saveAll then drops deleted keys from every channel's
 * member list.
 */
#include "channels/ChannelManager.h"

#include "channels/DimmingCurveChoice.h"
#include "model/ChannelTable.h"
#include "session/Session.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace vxo {

std::string ChannelRow::pixelsText() const {
    // A plane shows its member count, a pixel shows its 1-based place in its plane, and any other
    // row shows nothing.
    if (pixelPlane)
        return std::to_string(pixelCount);
    if (pixelPosition != 0)
        return "Px " + std::to_string(pixelPosition);
    return "";
}

std::string ChannelRow::controlText() const {
    switch (controlType) {
    case 0:
        return "";
    case kTrigger:
        return "Trigger";
    case kWord:
        return "Word";
    case kMouth:
        return "Mouth";
    case kEye:
        return "Eye";
    // Codes above 20 come from lighting segments, stored as 20 plus the kind in the constructor.
    case 21:
        return "Master\nLighting";
    case 22:
        return "Sub\nLighting";
    default:
        return controlType > 20 ? "Unknown Light" : "Unknown";
    }
}

// Universe and channel are capped at 0xFFFF and the group and preview fields at 0xFF, matching the
// 16-bit and 8-bit fields saveAll writes them into.
std::uint32_t largestOf(NumberField field) {
    switch (field) {
    case NumberField::Count:
        return static_cast<std::uint32_t>(ChannelTable::kMaxChannels);
    case NumberField::Universe:
    case NumberField::Channel:
        return 0xFFFF;
    case NumberField::MultiDmxGroup:
    case NumberField::Preview:
        break;
    }
    return 0xFF;
}

std::string rangeMessage(NumberField field) {
    // Indexed by the enum's value, so the names must follow NumberField's declaration order. For
    // example, Channel gives "Channel must be a whole number from 0 to 65535 - nothing was
    // changed".
    static constexpr const char* names[] = {"Number to Add", "Universe", "Channel", "Multiple DMX Group",
                                            "Preview"};
    return std::string(names[static_cast<int>(field)]) + " must be a whole number from 0 to " +
           std::to_string(largestOf(field)) + " - nothing was changed";
}

std::uint32_t savedChannelColor(std::uint32_t color) {
    // Red is the low byte. Each part above 239 (0xF0F0F0) or each part at most 15 becomes white;
    // 0x101010 is kept.
    const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    if ((r > 239 && g > 239 && b > 239) || (r <= 15 && g <= 15 && b <= 15))
        return 0xFFFFFF;
    return color;
}

ChannelManagerModel::ChannelManagerModel(Session& session) : m_session(session) {
    ChannelTable& table = session.channels();
    // Maps a pixel's key to its plane's key and its 1-based position.
    std::unordered_map<GuidKey, std::pair<GuidKey, std::uint32_t>> pixelOf; // member -> plane, position
    for (std::size_t i = 0; i < table.size(); ++i) {
        const RawChan& c = table[i];
        if (!c.active || !c.pixelPlane || !c.hasMemberList)
            continue;
        std::uint32_t position = 0;
        // Empty slots and keys the table cannot find take no position. If a member sits in two
        // planes, emplace keeps the first plane found.
        for (GuidKey k : c.members.slots())
            if (k != 0 && table.findByKey(k))
                pixelOf.emplace(k, std::pair{c.key, ++position});
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const RawChan& c = table[i];
        if (!c.active)
            continue;
        ChannelRow r;
        r.name = c.name;
        r.universe = c.controller;
        r.channel = c.controllerChannel;
        r.color = c.color;
        r.key = c.key;
        r.rgb = c.h_RGB != 0;
        r.dimmingCurve = c.h_DimmingCurve;
        r.pixelPlane = c.pixelPlane != 0;
        // Counts with the same filter as the position pass, so the count matches the highest
        // position.
        if (r.pixelPlane && c.hasMemberList)
            for (GuidKey k : c.members.slots())
                if (k != 0 && table.findByKey(k))
                    ++r.pixelCount;
        if (const auto it = pixelOf.find(c.key); it != pixelOf.end()) {
            r.planeKey = it->second.first;
            r.pixelPosition = it->second.second;
        } else {
            // A channel that is not a pixel takes its stored plane key.
            r.planeKey = c.h_PPGuid;
        }
        r.preview = c.h_PreviewDisplayNumber;
        r.multiDmxGroup = c.h_MultipleDmxGroup;
        // Pixel planes also carry the segment flag, so ordinary() leaves out both planes and
        // segment parents.
        r.segment = c.h_SegmentChannel != 0 || r.pixelPlane;
        // A lighting segment wins over the special-channel code.
        r.controlType = c.h_LightingSegment != 0 ? 20u + c.h_LightingSegment : c.h_SpecialChannel;
        r.grb = c.h_GRB != 0;
        r.displayOrder = c.displayOrder;
        // Rising numbers let sortByRowNumber restore the order rows were made in.
        r.rowNumber = m_nextRowNumber++;
        m_rows.push_back(std::move(r));
    }
}

std::vector<std::size_t> ChannelManagerModel::visibleRows() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].active)
            out.push_back(i);
    return out;
}

namespace {

// Selected rows in grid order, each once, within range.
std::vector<std::size_t> inOrder(std::vector<std::size_t> selected, std::size_t size) {
    // unique needs sorted input. For example, {5, 2, 5, 9} with size 6 gives {2, 5}.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    selected.erase(std::remove_if(selected.begin(), selected.end(), [&](std::size_t i) { return i >= size; }),
                   selected.end());
    return selected;
}

// The count of selected rows that are ordinary.
std::size_t ordinaryCount(const std::vector<ChannelRow>& rows, const std::vector<std::size_t>& selected) {
    return static_cast<std::size_t>(
        std::count_if(selected.begin(), selected.end(), [&](std::size_t i) { return rows[i].ordinary(); }));
}

} // namespace

// Taken as 64 bits, so a sum such as start + count - 1 cannot wrap before it is compared.
bool ChannelManagerModel::fits(NumberField field, std::uint64_t value) {
    if (value <= largestOf(field))
        return true;
    m_session.prompts().message(rangeMessage(field));
    return false;
}

std::optional<std::uint32_t> ChannelManagerModel::readNumber(NumberField field, std::string_view text) {
    // Only spaces are trimmed. from_chars into an unsigned value takes no sign, so "-1" is
    // refused, and so is "12a" because not all of it is consumed. " 12 " gives 12.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::uint64_t v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || text.empty()) {
        m_session.prompts().message(rangeMessage(field));
        return std::nullopt;
    }
    if (!fits(field, v))
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// Locked and Count cells return false with no message; refused numbers show the message and keep
// the old value.
bool ChannelManagerModel::setCell(std::size_t row, NumberField field, std::string_view text) {
    if (row >= m_rows.size())
        return false;
    ChannelRow& r = m_rows[row];
    std::uint32_t* cell = nullptr;
    switch (field) {
    case NumberField::Universe:
        cell = r.universeLocked() ? nullptr : &r.universe;
        break;
    case NumberField::Channel:
        cell = r.channelLocked() ? nullptr : &r.channel;
        break;
    case NumberField::MultiDmxGroup:
        cell = r.ordinary() ? &r.multiDmxGroup : nullptr;
        break;
    case NumberField::Preview:
        cell = r.ordinary() ? &r.preview : nullptr;
        break;
    case NumberField::Count:
        break;
    }
    if (!cell)
        return false;
    const auto v = readNumber(field, text);
    if (v)
        *cell = *v;
    return v.has_value();
}

std::uint32_t ChannelManagerModel::add(std::uint32_t count, std::uint32_t universe,
                                       std::uint32_t startChannel) {
    // The last channel of the run is checked. For example, start 65530 with count 10 needs 65539
    // and is refused. A count of 0 skips that check, adds nothing and returns the start.
    if (!fits(NumberField::Count, count) || !fits(NumberField::Universe, universe) ||
        (count != 0 && !fits(NumberField::Channel, std::uint64_t{startChannel} + count - 1)))
        return startChannel;
    for (std::uint32_t i = 0; i < count; ++i) {
        ChannelRow r;
        char name[48];
        // Universe 2, channel 7 gives "2CH00007".
        std::snprintf(name, sizeof name, "%uCH%5.5u", universe, startChannel + i);
        r.name = name;
        r.universe = universe;
        r.channel = startChannel + i;
        r.key = m_session.newKey();
        // Puts the new row after every existing one in display order.
        r.displayOrder = static_cast<std::uint32_t>(m_rows.size());
        r.rowNumber = m_nextRowNumber++;
        m_rows.push_back(std::move(r));
    }
    return startChannel + count;
}

// Consecutive numbers go to ordinary rows in grid order. For example, start 10 over rows 3, 4 (a
// plane) and 7 gives row 3 channel 10 and row 7 channel 11.
bool ChannelManagerModel::renumberSelection(const std::vector<std::size_t>& selected, std::uint32_t start) {
    const auto rows = inOrder(selected, m_rows.size());
    const std::size_t count = ordinaryCount(m_rows, rows);
    if (count != 0 && !fits(NumberField::Channel, std::uint64_t{start} + count - 1))
        return false;
    for (std::size_t i : rows)
        if (m_rows[i].ordinary())
            m_rows[i].channel = start++;
    return true;
}

bool ChannelManagerModel::renumberUniverse(const std::vector<std::size_t>& selected, std::uint32_t universe) {
    if (!fits(NumberField::Universe, universe))
        return false;
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary())
            m_rows[i].universe = universe;
    return true;
}

// Reorders m_rows, so any row indexes a caller holds refer to different rows afterwards. The sort
// is stable, so ties keep their order.
void ChannelManagerModel::sortForOutput() {
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const ChannelRow& a, const ChannelRow& b) {
        return std::tie(a.multiDmxGroup, a.universe, a.channel) <
               std::tie(b.multiDmxGroup, b.universe, b.channel);
    });
}

void ChannelManagerModel::sortByRowNumber() {
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const ChannelRow& a, const ChannelRow& b) { return a.rowNumber < b.rowNumber; });
}

bool ChannelManagerModel::renumberAllForOutput() {
    // An RGB row uses 3 channels and others use 1. The total per universe equals the last channel
    // used, and it is checked before sorting, so a refusal changes nothing.
    std::unordered_map<std::uint32_t, std::uint64_t> needed; // universe -> channels used
    for (const ChannelRow& r : m_rows)
        if (r.active && r.ordinary())
            needed[r.universe] += r.rgb ? 3 : 1;
    for (const auto& [universe, count] : needed)
        if (!fits(NumberField::Channel, count))
            return false;
    sortForOutput();
    std::unordered_map<std::uint32_t, std::uint32_t> next; // universe -> next channel
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        ChannelRow& r = m_rows[i];
        // Every row, including deleted ones, takes its new position as its display order.
        r.displayOrder = static_cast<std::uint32_t>(i);
        if (!r.active || !r.ordinary())
            continue;
        // Each universe counts from 1. For example, RGB, plain, RGB in one universe get 1, 4 and
        // 5.
        auto [it, fresh] = next.try_emplace(r.universe, 1u);
        r.channel = it->second;
        it->second += r.rgb ? 3 : 1;
    }
    return true;
}

void ChannelManagerModel::setRgb(const std::vector<std::size_t>& selected, bool rgb) {
    for (std::size_t i : inOrder(selected, m_rows.size())) {
        ChannelRow& r = m_rows[i];
        if (!r.ordinary())
            continue;
        // RGB is turned on only for rows with preview 0; it is turned off for any ordinary row.
        if (rgb && r.preview == 0)
            r.rgb = true;
        else if (!rgb)
            r.rgb = false;
    }
}

bool ChannelManagerModel::setMultiDmxGroup(const std::vector<std::size_t>& selected, std::uint32_t group) {
    // The value is checked once, before any selected row changes.
    if (!fits(NumberField::MultiDmxGroup, group))
        return false;
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary())
            m_rows[i].multiDmxGroup = group;
    return true;
}

bool ChannelManagerModel::setPreview(const std::vector<std::size_t>& selected, std::uint32_t preview) {
    if (!fits(NumberField::Preview, preview))
        return false;
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary())
            m_rows[i].preview = preview;
    return true;
}

bool ChannelManagerModel::chooseCurve(const std::string& fileName) {
    const auto kind = curveKind(fileName);
    if (!kind) {
        m_session.prompts().message(kBadCurveSelection);
        return false;
    }
    // Only the file name is kept; a folder given with either slash is dropped.
    const auto slash = fileName.find_last_of("/\\");
    m_curve = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    m_curveIsRgb = *kind == CurveKind::Rgb;
    return true;
}

void ChannelManagerModel::addCurve(const std::vector<std::size_t>& selected) {
    // This refuses the empty name before any curve is chosen.
    if (m_curve.size() <= 5) {
        m_session.prompts().message(kBadCurveToAdd);
        return;
    }
    // A curve goes only to ordinary rows whose RGB flag matches the curve's kind.
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary() && m_rows[i].rgb == m_curveIsRgb)
            m_rows[i].dimmingCurve = m_curve;
}

void ChannelManagerModel::setCurve(std::size_t row, const std::string& fileName) {
    if (row < m_rows.size())
        m_rows[row].dimmingCurve = fileName == kNoCurve ? std::string() : fileName;
}

std::vector<bool> ChannelManagerModel::missingCurves() const {
    const auto files = curveFiles(m_session);
    const std::unordered_set<std::string> present(files.begin(), files.end());
    std::vector<bool> missing(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        missing[i] = m_rows[i].hasCurve() && !present.contains(m_rows[i].dimmingCurve);
    return missing;
}

void ChannelManagerModel::addControlChannel(ControlKind kind) {
    // Indexed by kind; the range check below keeps the index within 1 to 4.
    static constexpr const char* names[] = {"", "Trigger", "Word", "Mouth", "Eye"};
    if (kind < kTrigger || kind > kEye)
        return;
    ChannelRow r;
    r.name = names[kind];
    // Trigger rows start on universe 64000 and the other kinds on universe 0, all on channel 1.
    r.universe = kind == kTrigger ? 64000 : 0;
    r.channel = 1;
    r.key = m_session.newKey();
    r.controlType = kind;
    r.displayOrder = static_cast<std::uint32_t>(m_rows.size());
    r.rowNumber = m_nextRowNumber++;
    m_rows.push_back(std::move(r));
}

void ChannelManagerModel::rename(const std::vector<std::size_t>& selected, std::string_view text) {
    // A leading '*' keeps each row's own name. Otherwise the text before '(' with its spaces
    // trimmed is used. A number just after '(' starts the count, and 1 is used if there is none.
    // For example, "Tree (5)" over three rows gives "Tree 00005", "Tree 00006" and "Tree 00007".
    const auto first = text.find_first_not_of(' ');
    text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    const bool keepOwn = !text.empty() && text.front() == '*';
    std::string base(text.substr(0, text.find('(')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    std::uint32_t number = 1;
    if (const auto open = text.find('('); open != std::string_view::npos) {
        const std::string_view digits = text.substr(open + 1);
        std::uint32_t v = 0;
        const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec == std::errc() && p != digits.data())
            number = v;
    }
    // Every selected row is renamed, not only ordinary ones.
    for (std::size_t i : inOrder(selected, m_rows.size())) {
        ChannelRow& r = m_rows[i];
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %5.5u", number++);
        r.name = (keepOwn ? r.name : base) + suffix;
    }
}

void ChannelManagerModel::setGrb(const std::vector<std::size_t>& selected, bool grb) {
    for (std::size_t i : inOrder(selected, m_rows.size())) {
        ChannelRow& r = m_rows[i];
        // This clears GRB on any row that is not an ordinary RGB row, even when turning it on.
        r.grb = r.ordinary() && r.rgb && grb;
    }
}

void ChannelManagerModel::setColor(std::size_t row, std::uint32_t color) {
    if (row < m_rows.size())
        m_rows[row].color = color > 0xFFFFFF ? 0 : color;
}

void ChannelManagerModel::markDeleted(ChannelRow& row) {
    // RGB is cleared too, and the session flag is set at once, so it stands even if the dialog is
    // cancelled.
    row.active = false;
    row.rgb = false;
    m_removed = true;
    m_session.flags().channelsRemoved = true;
}

bool ChannelManagerModel::deleteSelected(const std::vector<std::size_t>& selected) {
    const auto rows = inOrder(selected, m_rows.size());
    if (rows.empty() || m_session.prompts().askYesNo(kDeleteSelectedQuestion) != Answer::Yes)
        return false;
    std::unordered_set<GuidKey> planes;
    bool deleted = false;
    // Segment parents and rows already deleted are skipped. A selected plane records its key so
    // its pixels go with it.
    for (std::size_t i : rows) {
        ChannelRow& r = m_rows[i];
        if (r.segmentParent() || !r.active)
            continue; // segments are removed with the display groups
        if (r.pixelPlane)
            planes.insert(r.key);
        markDeleted(r);
        deleted = true;
    }
    // This also deletes pixels that were not selected, and any row whose stored plane key names a
    // deleted plane.
    for (ChannelRow& r : m_rows)
        if (r.active && r.planeKey != 0 && planes.contains(r.planeKey))
            markDeleted(r);
    return deleted;
}

bool ChannelManagerModel::deleteRow(std::size_t row) {
    // Planes, segment parents and deleted rows are refused before any question is asked.
    if (row >= m_rows.size() || m_rows[row].segmentParent() || m_rows[row].pixelPlane || !m_rows[row].active)
        return false;
    if (m_session.prompts().askYesNo(kDeleteOneQuestion) != Answer::Yes)
        return false;
    m_session.prompts().message(kRemovedAtEnd);
    markDeleted(m_rows[row]);
    return true;
}

bool ChannelManagerModel::cancel() {
    return m_session.prompts().askYesNo(kCancelQuestion) == Answer::Yes;
}

void ChannelManagerModel::saveAll() {
    ChannelTable& table = m_session.channels();
    std::unordered_set<GuidKey> deleted;
    // Deleted rows are written too, with active set to 0. If the table refuses a row, the error is
    // shown and the remaining rows are still saved.
    for (const ChannelRow& r : m_rows) {
        ChannelSpec spec;
        spec.key = r.key;
        spec.controller = static_cast<std::uint16_t>(r.universe);
        spec.controllerChannel = static_cast<std::uint16_t>(r.channel);
        spec.name = r.name;
        spec.color = savedChannelColor(r.color);
        spec.active = r.active ? 1 : 0;
        spec.rgb = (r.rgb || r.pixelPlane) ? 1 : 0;
        // A code above 20 is saved as a lighting kind, and any other code as the special-channel
        // code.
        if (r.controlType > 20)
            spec.lightingSegment = static_cast<std::uint8_t>(r.controlType - 20);
        else
            spec.special = static_cast<std::uint8_t>(r.controlType);
        spec.segment = r.pixelPlane || r.segment ? 1 : 0;
        auto added = table.add(spec, m_session.document().numberOfTimeCells());
        if (!added) {
            m_session.prompts().message(added.error());
            continue;
        }
        RawChan& c = **added;
        // A plane is always stored as RGB and segment, with its colour array made.
        if (r.pixelPlane) {
            c.pixelPlane = 1;
            c.h_RGB = 1;
            c.h_SegmentChannel = 1;
            c.ensureColorArray();
        }
        c.displayOrder = r.displayOrder;
        c.h_DimmingCurve = r.dimmingCurve;
        c.h_MultipleDmxGroup = static_cast<std::uint8_t>(r.multiDmxGroup);
        c.h_PreviewDisplayNumber = static_cast<std::uint8_t>(r.preview);
        // GRB is kept only on a row that is still RGB.
        c.h_GRB = r.rgb && r.grb ? 1 : 0;
        if (!r.active)
            deleted.insert(r.key);
    }
    // Runs after every row is added, so no channel's member list keeps a deleted key.
    if (!deleted.empty())
        for (std::size_t i = 0; i < table.size(); ++i)
            for (GuidKey k : deleted)
                table[i].members.remove(k);
    if (m_removed)
        m_session.flags().channelsChanged = true; // universe channel lists no longer match
    // The document is marked modified on every save, even when nothing changed.
    m_session.flags().modified = true;
}

} // namespace vxo
