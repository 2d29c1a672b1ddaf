#include "editor/PixelPlaneFiles.h"

#include "editor/EffectEditor.h"
#include "editor/Mirror.h"
#include "editor/Renderer.h"
#include "model/ChannelTable.h"
#include "model/PlayMark.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Files.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <sstream>

namespace vxo {

namespace {

// Only a bare name inside NutCracker: no folder part, no "..".
bool bareName(std::string_view name) {
    return name.size() > 2 && name.find_first_of("/\\") == std::string_view::npos && name != "..";
}

std::uint32_t swapRedBlue(std::uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0x00FF00) | ((c >> 16) & 0xFF);
}

bool allRgb(Session& session, const std::vector<GuidKey>& rows) {
    for (GuidKey k : rows) {
        const RawChan* c = session.channels().findByKey(k);
        if (!c || c->h_RGB == 0 || c->colors.empty())
            return false;
    }
    return !rows.empty();
}

bool ask(Session& session, std::string_view text) {
    return session.prompts().askYesNo(text) == Answer::Yes;
}

} // namespace

std::optional<PixelPlaneFile> readPixelPlaneFile(Session& session, std::string_view name,
                                                 std::string_view openError) {
    if (!bareName(name)) {
        session.prompts().message(kFileNameError);
        return std::nullopt;
    }
    const auto text = readWholeFile(session.homeSubfolder("NutCracker") / std::string(name));
    if (!text) {
        if (openError == kPixelPlaneFileError) {
            char line[1200];
            const std::string file = (session.homeSubfolder("NutCracker") / std::string(name)).string();
            std::snprintf(line, sizeof line, "Failed to Open PixelPlane Effect File %s", file.c_str());
            session.prompts().message(line);
        } else {
            session.prompts().message(openError);
        }
        return std::nullopt;
    }
    PixelPlaneFile out;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream numbers(line);
        std::vector<std::uint32_t> values;
        std::uint64_t v = 0;
        while (numbers >> v)
            values.push_back(static_cast<std::uint32_t>(v & 0xFFFFFF));
        out.lines.push_back(std::move(values));
    }
    return out;
}

bool addPixelPanelEffect(Session& session, EffectStore& store, Renderer& renderer, RawChan& plane,
                         std::uint32_t cell, std::string_view fileName) {
    if (plane.pixelPlane == 0)
        return false;
    const auto file = readPixelPlaneFile(session, fileName, kNutCrackerOpenError);
    if (!file)
        return false;
    const std::uint32_t limit = std::min(plane.cellCount, session.document().numberOfTimeCells());
    if (cell >= limit || file->columns() == 0 || renderer.effectCovering(plane, cell))
        return false;
    std::uint64_t length = std::min<std::uint64_t>(file->columns(), limit - cell);
    if (const auto next = plane.ChanEffects.after(cell))
        length = std::min<std::uint64_t>(length, next->cell - cell);
    EffectData e = session.newEffect();
    e.E_Cmd = kPixelPlane;
    e.E_LevelValue = 100;
    e.E_RGBcolor = 0xFFFFFF;
    e.setName(fileName);
    e.E_MaxPixelPlaneTics = static_cast<std::uint16_t>(std::min<std::size_t>(file->columns(), 65535));
    e.E_PixelPlaneChannels = static_cast<std::uint16_t>(std::min<std::size_t>(file->lines.size(), 65535));
    e.E_Length = static_cast<std::uint16_t>(std::min<std::uint64_t>(length, 65535));
    if (store.addNewEffect(e, session.keys()) != kStoreOk)
        return false;
    plane.ChanEffects.set(cell, e.E_Guid);
    session.flags().modified = true;
    renderer.renderPixelPlane(plane);
    return true;
}

bool dropPixelPlaneEffect(Session& session, EffectStore& store, Renderer& renderer,
                          const std::vector<GuidKey>& rows, std::string_view fileName) {
    if (!ask(session, kDefaultLevelQuestion) || !ask(session, kAllRgbQuestion))
        return false;
    if (!allRgb(session, rows)) {
        session.prompts().message(kNotAllRgb);
        return false;
    }
    const auto file = readPixelPlaneFile(session, fileName, kPixelPlaneFileError);
    if (!file)
        return false;
    if (rows.size() < file->lines.size()) {
        char text[300];
        std::snprintf(
            text, sizeof text,
            "You have %d Channels available and %d Pixels in the Effect\r\n\r\nDo You Wish to Continue "
            "and NOT use the extra Pixels?",
            static_cast<int>(rows.size()), static_cast<int>(file->lines.size()));
        if (!ask(session, text))
            return false;
    }
    if (!ask(session, kStartStopQuestion))
        return false;
    const MyDocument& doc = session.document();
    const auto playMark = playMarkCell(doc);
    if (!playMark) {
        session.prompts().message(kStartTicNotSet);
        return false;
    }
    const std::uint32_t mark = *playMark;
    const std::uint32_t loopEnd = doc.h_AudioPlayMarkTimeUnitPosLoopEnd;
    // Each row's runs of one colour: where they start, how long, the file's value.
    struct Run {
        std::uint32_t cell;
        std::uint32_t length;
        std::uint32_t value;
    };
    std::vector<std::vector<Run>> runs(std::min(file->lines.size(), rows.size()));
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const RawChan& c = *session.channels().findByKey(rows[k]);
        std::uint64_t end = std::min(c.cellCount, doc.numberOfTimeCells());
        if (loopEnd > mark)
            end = std::min<std::uint64_t>(end, std::uint64_t{loopEnd} + 1);
        const auto& values = file->lines[k];
        std::size_t i = 0;
        while (i < values.size() && mark + i < end) {
            if (values[i] == 0) {
                ++i;
                continue;
            }
            std::size_t run = 1;
            while (i + run < values.size() && values[i + run] == values[i] && mark + i + run < end &&
                   run < kMaxEffectLength)
                ++run;
            runs[k].push_back(
                {static_cast<std::uint32_t>(mark + i), static_cast<std::uint32_t>(run), values[i]});
            i += run;
        }
    }
    // The drop refuses, before writing anything, to lay its effects over effects already there.
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const RawChan& c = *session.channels().findByKey(rows[k]);
        for (const Run& r : runs[k])
            if (!renderer.effectsOverlapping(c, r.cell, r.cell + r.length - 1).empty()) {
                session.prompts().message(kDropOverEffects);
                return false;
            }
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
        RawChan& c = *session.channels().findByKey(rows[k]);
        for (const Run& r : runs[k]) {
            EffectData e = session.newEffect();
            e.E_Cmd = kLevel;
            e.E_Length = static_cast<std::uint16_t>(r.length);
            e.E_LevelValue = doc.DefaultLevel;
            e.E_RGBcolor = swapRedBlue(r.value);
            if (store.addNewEffect(e, session.keys()) != kStoreOk)
                return false;
            c.ChanEffects.set(r.cell, e.E_Guid);
            if (c.h_SegmentChannel != 0)
                mirrorAdd(session, store, c, r.cell, e);
        }
        renderer.renderChannel(c);
    }
    session.flags().modified = true;
    return true;
}

bool makePixelPlaneEffect(Session& session, const std::vector<GuidKey>& rows, std::string_view fileName) {
    if (!ask(session, kMakeQuestion))
        return false;
    if (!allRgb(session, rows)) {
        session.prompts().message(kNotAllRgb);
        return false;
    }
    const MyDocument& doc = session.document();
    const auto playMark = playMarkCell(doc);
    if (!playMark) {
        session.prompts().message(kStartTicNotSet);
        return false;
    }
    const std::uint32_t mark = *playMark;
    if (!bareName(fileName)) {
        session.prompts().message(kFileNameError);
        return false;
    }
    const std::uint32_t last = doc.h_AudioPlayMarkTimeUnitPosLoopEnd > mark
                                   ? doc.h_AudioPlayMarkTimeUnitPosLoopEnd
                                   : doc.numberOfTimeCells() - 1;
    std::string text;
    for (GuidKey k : rows) {
        const RawChan& c = *session.channels().findByKey(k);
        for (std::uint64_t cell = mark; cell <= last; ++cell) {
            const float level = cell < c.levels.size() ? c.levels[cell] : 0.0f;
            if (level <= 0.0f || cell >= c.colors.size()) {
                text += "0 ";
                continue;
            }
            const std::uint32_t color = c.colors[cell];
            std::uint32_t out = 0;
            for (int shift : {0, 8, 16}) {
                const auto v = static_cast<std::uint32_t>(static_cast<float>((color >> shift) & 0xFF) *
                                                          std::min(level, 100.0f) / 100.0f);
                // Channel colour order (red low) to the file's 0xRRGGBB (red high).
                out |= v << (16 - shift);
            }
            text += std::to_string(out) + ' ';
        }
        text += '\n';
    }
    AtomicFile file(session.homeSubfolder("NutCracker") / std::string(fileName));
    if (!file.open() || !file.write(text) || !file.commit()) {
        session.prompts().message(kMakeFileError);
        return false;
    }
    return true;
}

} // namespace vxo
