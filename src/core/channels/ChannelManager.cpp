#include "channels/ChannelManager.h"

#include "model/ChannelTable.h"
#include "session/Session.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace vxo {

std::string ChannelRow::pixelsText() const {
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
    case 21:
        return "Master\nLighting";
    case 22:
        return "Sub\nLighting";
    default:
        return controlType > 20 ? "Unknown Light" : "Unknown";
    }
}

std::uint32_t savedChannelColor(std::uint32_t color) {
    const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    if ((r > 239 && g > 239 && b > 239) || (r <= 15 && g <= 15 && b <= 15))
        return 0xFFFFFF;
    return color;
}

ChannelManagerModel::ChannelManagerModel(Session& session) : m_session(session) {
    ChannelTable& table = session.channels();
    std::unordered_map<GuidKey, std::pair<GuidKey, std::uint32_t>> pixelOf; // member -> plane, position
    for (std::size_t i = 0; i < table.size(); ++i) {
        const RawChan& c = table[i];
        if (!c.active || !c.pixelPlane || !c.hasMemberList)
            continue;
        std::uint32_t position = 0;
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
        if (r.pixelPlane && c.hasMemberList)
            for (GuidKey k : c.members.slots())
                if (k != 0 && table.findByKey(k))
                    ++r.pixelCount;
        if (const auto it = pixelOf.find(c.key); it != pixelOf.end()) {
            r.planeKey = it->second.first;
            r.pixelPosition = it->second.second;
        } else {
            r.planeKey = c.h_PPGuid;
        }
        r.preview = c.h_PreviewDisplayNumber;
        r.multiDmxGroup = c.h_MultipleDmxGroup;
        r.segment = c.h_SegmentChannel != 0 && !r.pixelPlane;
        r.controlType = c.h_LightingSegment != 0 ? 20u + c.h_LightingSegment : c.h_SpecialChannel;
        r.grb = c.h_GRB != 0;
        r.displayOrder = c.displayOrder;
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
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    selected.erase(std::remove_if(selected.begin(), selected.end(), [&](std::size_t i) { return i >= size; }),
                   selected.end());
    return selected;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

} // namespace

std::uint32_t ChannelManagerModel::add(std::uint32_t count, std::uint32_t universe,
                                       std::uint32_t startChannel) {
    for (std::uint32_t i = 0; i < count; ++i) {
        ChannelRow r;
        char name[48];
        std::snprintf(name, sizeof name, "%uCH%5.5u", universe, startChannel + i);
        r.name = name;
        r.universe = universe;
        r.channel = startChannel + i;
        r.key = m_session.newKey();
        r.displayOrder = static_cast<std::uint32_t>(m_rows.size());
        r.rowNumber = m_nextRowNumber++;
        m_rows.push_back(std::move(r));
    }
    return startChannel + count;
}

void ChannelManagerModel::renumberSelection(const std::vector<std::size_t>& selected, std::uint32_t start) {
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary())
            m_rows[i].channel = start++;
}

void ChannelManagerModel::renumberUniverse(const std::vector<std::size_t>& selected, std::uint32_t universe) {
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary())
            m_rows[i].universe = universe;
}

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

void ChannelManagerModel::renumberAllForOutput() {
    sortForOutput();
    std::unordered_map<std::uint32_t, std::uint32_t> next; // universe -> next channel
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        ChannelRow& r = m_rows[i];
        r.displayOrder = static_cast<std::uint32_t>(i);
        if (!r.active || !r.ordinary())
            continue;
        auto [it, fresh] = next.try_emplace(r.universe, 1u);
        r.channel = it->second;
        it->second += r.rgb ? 3 : 1;
    }
}

void ChannelManagerModel::setRgb(const std::vector<std::size_t>& selected, bool rgb) {
    for (std::size_t i : inOrder(selected, m_rows.size())) {
        ChannelRow& r = m_rows[i];
        if (!r.ordinary())
            continue;
        if (rgb && r.preview == 0)
            r.rgb = true;
        else if (!rgb)
            r.rgb = false;
    }
}

void ChannelManagerModel::setMultiDmxGroup(const std::vector<std::size_t>& selected, std::uint32_t group) {
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary())
            m_rows[i].multiDmxGroup = std::min<std::uint32_t>(group, 255);
}

void ChannelManagerModel::setPreview(const std::vector<std::size_t>& selected, std::uint32_t preview) {
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary())
            m_rows[i].preview = preview;
}

bool ChannelManagerModel::chooseCurve(const std::string& fileName) {
    const auto dot = fileName.find_last_of('.');
    const std::string ext = dot == std::string::npos ? "" : upper(fileName.substr(dot + 1));
    if (ext != "VXODC" && ext != "VXORGBDC") {
        m_session.prompts().message(kBadCurveSelection);
        return false;
    }
    const auto slash = fileName.find_last_of("/\\");
    m_curve = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    m_curveIsRgb = ext == "VXORGBDC";
    return true;
}

void ChannelManagerModel::addCurve(const std::vector<std::size_t>& selected) {
    if (m_curve.size() <= 5) {
        m_session.prompts().message(kBadCurveToAdd);
        return;
    }
    for (std::size_t i : inOrder(selected, m_rows.size()))
        if (m_rows[i].ordinary() && m_rows[i].rgb == m_curveIsRgb)
            m_rows[i].dimmingCurve = m_curve;
}

void ChannelManagerModel::setCurve(std::size_t row, const std::string& fileName) {
    if (row < m_rows.size())
        m_rows[row].dimmingCurve = fileName == "None" ? std::string() : fileName;
}

void ChannelManagerModel::addControlChannel(ControlKind kind) {
    static constexpr const char* names[] = {"", "Trigger", "Word", "Mouth", "Eye"};
    if (kind < kTrigger || kind > kEye)
        return;
    ChannelRow r;
    r.name = names[kind];
    r.universe = kind == kTrigger ? 64000 : 0;
    r.channel = 1;
    r.key = m_session.newKey();
    r.controlType = kind;
    r.displayOrder = static_cast<std::uint32_t>(m_rows.size());
    r.rowNumber = m_nextRowNumber++;
    m_rows.push_back(std::move(r));
}

void ChannelManagerModel::rename(const std::vector<std::size_t>& selected, std::string_view text) {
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
        r.grb = r.ordinary() && r.rgb && grb;
    }
}

void ChannelManagerModel::setColor(std::size_t row, std::uint32_t color) {
    if (row < m_rows.size())
        m_rows[row].color = color > 0xFFFFFF ? 0 : color;
}

void ChannelManagerModel::markDeleted(ChannelRow& row) {
    row.active = false;
    row.rgb = false;
    m_removed = true;
}

bool ChannelManagerModel::deleteSelected(const std::vector<std::size_t>& selected) {
    const auto rows = inOrder(selected, m_rows.size());
    if (rows.empty() || m_session.prompts().askYesNo(kDeleteSelectedQuestion) != Answer::Yes)
        return false;
    std::unordered_set<GuidKey> planes;
    for (std::size_t i : rows) {
        ChannelRow& r = m_rows[i];
        if (r.segment || !r.active)
            continue; // segments are removed with the display groups
        if (r.pixelPlane)
            planes.insert(r.key);
        markDeleted(r);
    }
    for (ChannelRow& r : m_rows)
        if (r.active && r.planeKey != 0 && planes.contains(r.planeKey))
            markDeleted(r);
    return m_removed;
}

bool ChannelManagerModel::deleteRow(std::size_t row) {
    if (row >= m_rows.size() || m_rows[row].segment || m_rows[row].pixelPlane || !m_rows[row].active)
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
    for (const ChannelRow& r : m_rows) {
        ChannelSpec spec;
        spec.key = r.key;
        spec.controller = static_cast<std::uint16_t>(r.universe);
        spec.controllerChannel = static_cast<std::uint16_t>(r.channel);
        spec.name = r.name;
        spec.color = savedChannelColor(r.color);
        spec.active = r.active ? 1 : 0;
        spec.rgb = (r.rgb || r.pixelPlane) ? 1 : 0;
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
        if (r.pixelPlane) {
            c.pixelPlane = 1;
            c.h_RGB = 1;
            c.h_SegmentChannel = 1;
            c.ensureColorArray();
        }
        c.displayOrder = r.displayOrder;
        c.h_DimmingCurve = r.dimmingCurve;
        c.h_MultipleDmxGroup = static_cast<std::uint8_t>(std::min<std::uint32_t>(r.multiDmxGroup, 255));
        c.h_PreviewDisplayNumber = static_cast<std::uint8_t>(std::min<std::uint32_t>(r.preview, 255));
        c.h_GRB = r.rgb && r.grb ? 1 : 0;
        if (!r.active)
            deleted.insert(r.key);
    }
    if (!deleted.empty())
        for (std::size_t i = 0; i < table.size(); ++i)
            for (GuidKey k : deleted)
                table[i].members.remove(k);
    if (m_removed) {
        m_session.flags().channelsRemoved = true;
        m_session.flags().channelsChanged = true;
    }
    m_session.flags().modified = true;
}

} // namespace vxo
