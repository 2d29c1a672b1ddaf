#include "channels/RgbConversion.h"

#include "channels/DisplayGroups.h"
#include "editor/Renderer.h"
#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>

namespace vxo {

namespace {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

std::uint32_t component(float level) {
    const int percent = static_cast<int>(std::clamp(level, 0.0f, 100.0f));
    return static_cast<std::uint32_t>(percent * 255 / 100);
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

} // namespace

bool convertible(const RawChan& c) {
    // Lighting channels hold no colours, so they cannot become RGB either.
    return c.active && c.h_RGB == 0 && c.pixelPlane == 0 && c.h_SpecialChannel == 0 &&
           c.h_LightingSegment == 0;
}

bool convertToRgb(Session& session, EffectStore& store, Renderer& renderer, RawChan& red, RawChan& green,
                  RawChan& blue, std::string_view newName) {
    if (red.pixelPlane || green.pixelPlane || blue.pixelPlane)
        return false;
    // The arrays may be stale (nothing rendered since loading): the effects are the truth.
    renderer.renderChannel(red);
    renderer.renderChannel(green);
    renderer.renderChannel(blue);
    const std::size_t cells = std::min({static_cast<std::size_t>(session.document().numberOfTimeCells()),
                                        red.levels.size(), green.levels.size(), blue.levels.size()});
    std::vector<std::uint32_t> colors(cells);
    for (std::size_t i = 0; i < cells; ++i)
        colors[i] =
            component(red.levels[i]) | component(green.levels[i]) << 8 | component(blue.levels[i]) << 16;

    red.ChanEffects.clear();
    store.exclusive([&] {
        for (std::size_t i = 0; i < cells;) {
            const std::uint32_t color = colors[i];
            std::size_t end = i + 1;
            while (end < cells && colors[end] == color && end - i < UINT16_MAX)
                ++end;
            if (color != 0) {
                EffectData e = session.newEffect();
                e.E_Cmd = kLevel;
                e.E_Active = 1;
                e.E_Length = static_cast<std::uint16_t>(end - i);
                e.E_LevelValue = 100.0f;
                e.E_EndValue = 0.0f;
                e.E_RGBcolor = color;
                if (store.addNewEffect(e, session.keys()) == kStoreOk)
                    red.ChanEffects.set(static_cast<std::uint32_t>(i), e.E_Guid);
            }
            i = end;
        }
    });
    red.h_RGB = 1;
    red.ensureColorArray();
    renderer.renderChannel(red);
    red.name = std::string(newName);
    for (RawChan* c : {&green, &blue}) {
        c->active = 0;
        c->name = std::string(kConvertedAwayName);
    }
    session.flags().channelsChanged = true;
    session.flags().modified = true;
    return true;
}

RgbConversionModel::RgbConversionModel(Session& session) : m_session(session) {
    const ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (convertible(channels[i]))
            m_candidates.push_back({channels[i].name, channels[i].key, false});
    m_rows.resize(std::max<std::size_t>(m_candidates.size(), 1));
}

RgbConversionModel::Candidate* RgbConversionModel::candidateNamed(std::string_view name) {
    Candidate* first = nullptr;
    for (Candidate& c : m_candidates)
        if (equalsNoCase(c.name, name)) {
            if (!c.used)
                return &c;
            if (!first)
                first = &c;
        }
    return first;
}

RgbConversionModel::Candidate* RgbConversionModel::candidateKeyed(GuidKey key) {
    for (Candidate& c : m_candidates)
        if (c.key == key)
            return &c;
    return nullptr;
}

void RgbConversionModel::pickChannel(std::size_t index) {
    if (index < m_candidates.size() && !m_candidates[index].used)
        m_picked = index;
}

void RgbConversionModel::placeInCell(std::size_t row, Column column) {
    if (row >= m_rows.size())
        return;
    std::string& cell = m_rows[row].channels[column];
    if (!cell.empty()) {
        m_session.prompts().message(kCellHasChannel);
        return;
    }
    if (!m_picked || m_candidates[*m_picked].used)
        return;
    Candidate& c = m_candidates[*m_picked];
    cell = c.name;
    m_rows[row].keys[column] = c.key;
    c.used = true;
    m_rows[row].rgbName = c.name;
    m_picked.reset();
}

void RgbConversionModel::removeFromCell(std::size_t row, Column column) {
    if (row >= m_rows.size())
        return;
    std::string& cell = m_rows[row].channels[column];
    if (cell.empty())
        return;
    GuidKey& key = m_rows[row].keys[column];
    if (Candidate* c = key != 0 ? candidateKeyed(key) : candidateNamed(cell))
        c->used = false;
    cell.clear();
    key = 0;
}

void RgbConversionModel::setRgbName(std::size_t row, std::string name) {
    if (row < m_rows.size())
        m_rows[row].rgbName = std::move(name);
}

std::size_t RgbConversionModel::emptyRow() {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].empty())
            return i;
    m_rows.emplace_back();
    return m_rows.size() - 1;
}

bool RgbConversionModel::saveProfile(const std::filesystem::path& file) {
    UserPrompts& prompts = m_session.prompts();
    std::error_code ec;
    bool append = false;
    if (std::filesystem::exists(file, ec))
        append = prompts.askYesNo(kExistingProfileQuestion) == Answer::Yes;
    std::ofstream out(file, append ? std::ios::app : std::ios::trunc);
    if (!out) {
        prompts.message(kProfileSaveFailed);
        return false;
    }
    int saved = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        if (r.empty())
            continue;
        if (!r.complete()) {
            prompts.message(formatted("Not All Channel/RGB name found on Row %d", static_cast<int>(i + 1)));
            continue;
        }
        out << r.channels[0] << ',' << r.channels[1] << ',' << r.channels[2] << ',' << r.rgbName << '\n';
        ++saved;
    }
    out.close();
    if (!out) {
        prompts.message(kProfileSaveFailed);
        return false;
    }
    prompts.message(formatted("Saved %d RGB Conversions", saved));
    return true;
}

bool RgbConversionModel::loadProfile(const std::filesystem::path& file) {
    UserPrompts& prompts = m_session.prompts();
    std::ifstream in(file);
    if (!in) {
        prompts.message(kProfileOpenFailed);
        return false;
    }
    bool reporting = true;
    int loaded = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
            fields.push_back(trimmed(std::string_view(line).substr(from, comma - from)));
        fields.push_back(trimmed(std::string_view(line).substr(from)));
        // Anything but four non-empty names is not a conversion line.
        if (fields.size() != 4 ||
            std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.empty(); }))
            continue;
        Row& row = m_rows[emptyRow()];
        for (int colour = 0; colour < 3; ++colour) {
            row.channels[colour] = fields[colour];
            if (Candidate* c = candidateNamed(fields[colour])) {
                c->used = true;
                row.keys[colour] = c->key;
            } else if (reporting) {
                const std::string text =
                    formatted("Channel %s Not Found\r\n\r\nYES to Continue to Report Missing "
                              "Channels\r\n\r\nNO to Stop Reporting",
                              fields[colour].c_str());
                reporting = prompts.askYesNo(text) == Answer::Yes;
            }
        }
        row.rgbName = fields[3];
        ++loaded;
    }
    prompts.message(formatted("Loaded %d RGB Conversions", loaded));
    return true;
}

int RgbConversionModel::convert(EffectStore& store, Progress& progress) {
    UserPrompts& prompts = m_session.prompts();
    ChannelTable& channels = m_session.channels();
    Renderer renderer(m_session, store);
    auto find = [&](std::string_view name, GuidKey key) -> RawChan* {
        if (RawChan* placed = key != 0 ? channels.findByKey(key) : nullptr;
            placed && convertible(*placed) && equalsNoCase(placed->name, name))
            return placed;
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (convertible(channels[i]) && equalsNoCase(channels[i].name, name))
                return &channels[i];
        return nullptr;
    };
    int converted = 0;
    progress.begin("Channel Count", m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        progress.step(i);
        const Row& r = m_rows[i];
        if (r.empty())
            continue;
        if (!r.complete()) {
            prompts.message(formatted("Not All Channel/RGB name found on Row %d", static_cast<int>(i + 1)));
            continue;
        }
        std::array<RawChan*, 3> c{};
        bool resolved = true;
        for (int colour = 0; colour < 3 && resolved; ++colour) {
            c[colour] = find(r.channels[colour], r.keys[colour]);
            if (!c[colour]) {
                prompts.message(formatted("Channel %s Not Found", r.channels[colour].c_str()));
                resolved = false;
            }
        }
        if (!resolved)
            continue;
        // One channel in two colours would retire the channel it just converted.
        if (c[0] == c[1] || c[0] == c[2] || c[1] == c[2]) {
            prompts.message(formatted("Not All Channel/RGB name found on Row %d", static_cast<int>(i + 1)));
            continue;
        }
        if (convertToRgb(m_session, store, renderer, *c[0], *c[1], *c[2], r.rgbName))
            ++converted;
    }
    progress.end();
    prompts.message(formatted("Completed %d RGB Conversions", converted));
    return converted;
}

} // namespace vxo
