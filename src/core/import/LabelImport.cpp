/*
 * Lays the labels of an Audacity label file onto a Word channel as Level word effects, all inside
 * one ImportWork. Each line is split at its first two tabs into start seconds, end seconds and
 * label text. The times become cells at the document's cell length, and ends are held to the
 * channel's usable cells. Lines that cannot be read, are negative or have no length are counted as
 * skipped rather than ending the import. A completed run renders the channel, turns a white
 * channel grey, marks the session modified and commits.
 */
#include "import/LabelImport.h"

#include "editor/Renderer.h"
#include "import/ImportMessages.h"
#include "import/ImportText.h"
#include "import/ImportWork.h"
#include "model/EffectData.h"
#include "session/Session.h"
#include "support/Files.h"
#include "support/Progress.h"

#include <cmath>

namespace vxo {

namespace {

// Longer lines are cut to this many characters before they are split.
constexpr std::size_t kLongestLine = 999;
constexpr std::size_t kLongestWord = EffectData::kWordSize - 1;
// The h_SpecialChannel value a channel must have to take labels.
constexpr std::uint8_t kWordChannel = 2;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kGrey = 0x969696;

// Seconds as Audacity writes them; a comma stands for the decimal point in some languages.
std::optional<double> seconds(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    return decimalNumber(s);
}

// The cell a time falls in. The small allowance keeps a time on a cell boundary (0.15 s in
// 50 ms cells) in that cell despite binary fractions.
std::optional<std::int64_t> cellOf(double secs, double cellSeconds) {
    // Example: 0.15 s in 50 ms cells divides to just under 3, which floor alone would put in cell
    // 2; the allowance lifts it to 3. The 1e15 bound keeps the cast to int64 in range.
    const double cell = std::floor(secs / cellSeconds + 1e-9);
    if (cell > 1e15)
        return std::nullopt;
    return static_cast<std::int64_t>(cell);
}

void runLabels(ImportWork& work, RawChan& channel, const std::filesystem::path& labelFile) {
    Session& session = work.session();
    ImportReport& report = work.report();
    if (channel.h_SpecialChannel != kWordChannel)
        return (void)work.fail(kNotWordChannel);
    const auto text = readWholeFile(labelFile);
    if (!text)
        return (void)work.fail(kLabelFileUnreadable);

    const double cellSeconds = session.document().milliSecPerTimeUnit() / 1000.0;
    report.resolutionMs = session.document().milliSecPerTimeUnit();
    // Ends are held to this cell. With 100 cells, a label running to cell 120 ends at 98 and
    // counts 22 cells as clipped, and a label starting at 98 or later is skipped.
    const std::int64_t limit = static_cast<std::int64_t>(channel.cellCount) - 2;
    std::optional<std::int64_t> previousEnd;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
        line = line.substr(0, kLongestLine);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) {
            ++report.linesSkipped;
            continue;
        }
        std::string_view label = line.substr(tab2 + 1);
        label = label.substr(0, label.find('\t'));
        const auto from = seconds(line.substr(0, tab1));
        const auto to = seconds(line.substr(tab1 + 1, tab2 - tab1 - 1));
        // A negative time lies before the song: nothing of the label could be shown.
        if (!from || !to || *from < 0 || *to < 0) {
            ++report.linesSkipped;
            continue;
        }
        auto start = cellOf(*from, cellSeconds);
        auto end = cellOf(*to, cellSeconds);
        if (!start || !end) {
            ++report.linesSkipped;
            continue;
        }
        // The previous effect covers its end cell, because its length is end - start + 1, so a
        // label starting in that cell begins one cell later instead.
        if (previousEnd && *start == *previousEnd)
            ++*start;
        if (*start >= limit) {
            ++report.linesSkipped;
            continue;
        }
        if (*end > limit) {
            report.cellsClipped += static_cast<std::uint64_t>(*end - limit);
            *end = limit;
        }
        // A point label, whose start and end fall in one cell, has no length and is skipped, as is
        // a one-cell label pushed on by the step above.
        if (*start >= *end) {
            ++report.linesSkipped;
            continue;
        }
        PlannedEffect e = plannedLevel(*start, *end - *start + 1, session.document().DefaultLevel);
        e.special = 1;
        e.word = std::string(label.substr(0, kLongestWord));
        if (label.size() > kLongestWord)
            report.approximated["label texts cut to 29 characters"] += 1;
        // The store failure has already been told; finish keeps the labels placed so far, and the
        // report stays incomplete.
        if (!work.place(channel, e))
            return (void)work.finish();
        previousEnd = *end;
    }
    if (channel.color == kWhite)
        channel.color = kGrey;
    Renderer(session, work.store()).renderChannel(channel);
    session.flags().modified = true;
    report.completed = true;
    if (!work.finish())
        report.completed = false;
}

} // namespace

ImportReport importLabels(Session& session, EffectStore& store, RawChan& channel,
                          const std::filesystem::path& labelFile) {
    ImportReport report;
    report.kind = "labels";
    report.file = labelFile.string();
    NoProgress progress;
    {
        // The block ends the work, with any rollback its destructor does, before the report is
        // returned.
        ImportWork work(session, store, progress, report);
        runLabels(work, channel, labelFile);
    }
    return report;
}

} // namespace vxo
