#include "seqfile/SavedFiles.h"

#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "support/DateTime.h"
#include "support/FileChooser.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vxo {

namespace fs = std::filesystem;

namespace {

bool equalsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Plain decimal digits only: a name with anything else in its numbers is not one of ours.
std::optional<int> decimal(std::string_view text, int limit) {
    int value = 0;
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > limit)
        return std::nullopt;
    return value;
}

// Far beyond any date a save could stamp; keeps the date arithmetic in range.
constexpr int kLargestDayNumber = 9'999'999;

} // namespace

std::optional<SavedFileRow> parseBackupName(std::string_view name) {
    constexpr std::string_view kExtension = ".vxo1";
    if (name.size() <= kExtension.size() ||
        !equalsFolded(name.substr(name.size() - kExtension.size()), kExtension))
        return std::nullopt;
    const std::size_t firstDot = name.find('.');
    if (firstDot == 0 || firstDot == std::string_view::npos)
        return std::nullopt;
    const std::size_t secondDot = name.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos ||
        !equalsFolded(name.substr(firstDot + 1, secondDot - firstDot - 1), "vxo"))
        return std::nullopt;
    const std::size_t underscore = name.find('_', secondDot + 1);
    if (underscore == std::string_view::npos)
        return std::nullopt;
    const std::size_t thirdDot = name.find('.', underscore + 1);
    if (thirdDot == std::string_view::npos)
        return std::nullopt;
    const auto day = decimal(name.substr(secondDot + 1, underscore - secondDot - 1), kLargestDayNumber);
    // A later save of the same second adds "_<serial>" after the seconds.
    std::string_view secondsText = name.substr(underscore + 1, thirdDot - underscore - 1);
    if (const std::size_t serial = secondsText.find('_'); serial != std::string_view::npos) {
        if (!decimal(secondsText.substr(serial + 1), 1'000'000'000))
            return std::nullopt;
        secondsText = secondsText.substr(0, serial);
    }
    const auto seconds = decimal(secondsText, 1'000'000'000);
    if (!day || !seconds)
        return std::nullopt;

    SavedFileRow row;
    row.fileName = std::string(name);
    row.baseName = std::string(name.substr(0, firstDot));
    row.dayNumber = *day;
    row.seconds = *seconds;
    row.display = row.baseName + " - " + dateTextOfDayNumber(*day) + " @ " + timeText(*seconds);
    return row;
}

SavedFiles::SavedFiles(Session& session) : m_session(session) {}

bool SavedFiles::open(FileChooser& chooser) {
    m_rows.clear();
    m_selected.reset();
    if (m_session.document().sequenceLoaded) {
        list(m_session.workingFolder());
        return true;
    }
    UserPrompts& prompts = m_session.prompts();
    prompts.message(kManageWhichFile);
    const auto chosen = chooser.choose(
        {FileRequest::Kind::Open, std::string(kSequenceFileFilter), m_session.workingFolder()});
    if (!chosen)
        return false;
    const auto parts = splitSequencePath(chosen->string());
    if (!parts) {
        prompts.message(kFileNameError);
        return false;
    }
    if (!equalsFolded(parts->extension, "vxo")) {
        prompts.message(kNotVxoFile);
        return false;
    }
    list(parts->folder);
    return true;
}

void SavedFiles::list(const fs::path& folder) {
    m_folder = folder;
    m_rows.clear();
    m_selected.reset();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto row = parseBackupName(it->path().filename().string()))
            m_rows.push_back(std::move(*row));
    }
}

void SavedFiles::click(std::size_t row) {
    if (row >= m_rows.size())
        return;
    if (m_selected && *m_selected < m_rows.size())
        m_rows[*m_selected].highlighted = false;
    m_selected = row;
    m_rows[row].highlighted = true;
}

void SavedFiles::deleteHighlighted() {
    if (m_session.prompts().askYesNo(kConfirmDeleteBackups) != Answer::Yes)
        return;
    std::vector<SavedFileRow> kept;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        SavedFileRow& row = m_rows[i];
        if (row.highlighted) {
            std::error_code ec;
            fs::remove(m_folder / row.fileName, ec);
            if (!ec)
                continue;
        }
        if (m_selected == i)
            selected = kept.size();
        kept.push_back(std::move(row));
    }
    m_rows = std::move(kept);
    m_selected = selected;
}

SavedFiles::Restore SavedFiles::restoreSelected(const std::function<bool()>& save) {
    UserPrompts& prompts = m_session.prompts();
    if (!m_selected || *m_selected >= m_rows.size()) {
        prompts.message(kNoFileSelected);
        return Restore::NotDone;
    }
    // The restore ends the program: unsaved work is never dropped without asking.
    if (m_session.flags().modified) {
        const Answer a = prompts.askYesNoCancel(kSaveBeforeExitQuestion);
        if (a == Answer::Cancel || (a == Answer::Yes && !(save && save())))
            return Restore::NotDone;
    }
    if (prompts.askYesNo(kConfirmRestore) != Answer::Yes)
        return Restore::NotDone;

    const SavedFileRow& row = m_rows[*m_selected];
    const fs::path backup = m_folder / row.fileName;
    const std::string targetName = row.fileName.substr(0, row.fileName.find('.')) + ".vxo";
    const fs::path target = m_folder / targetName;
    auto refuse = [&](const fs::path& from, const fs::path& to) {
        prompts.message("Unable to Rename " + from.string() + " to " + to.string() +
                        "\r\n\r\nThe Selected Backup was NOT made Active");
        return Restore::NotDone;
    };

    fs::path replaced;
    std::error_code ec;
    if (fs::exists(target, ec)) {
        const LocalTime now = m_session.clock().now();
        replaced = m_folder / (targetName + "_" + std::to_string(dayNumber(now)) + "_" +
                               std::to_string(now.secondsSinceMidnight()) + ".Replaced");
        fs::rename(target, replaced, ec);
        if (ec)
            return refuse(target, replaced);
    }
    fs::rename(backup, target, ec);
    if (ec) {
        // Put the sequence file back where it was, so the folder is as the user left it.
        if (!replaced.empty()) {
            std::error_code back;
            fs::rename(replaced, target, back);
        }
        return refuse(backup, target);
    }
    // Closing must not ask to save: a save now would write the old sequence over the restored one.
    m_session.flags().modified = false;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*m_selected));
    m_selected.reset();
    prompts.message(kRestoreCloses);
    return Restore::Restored;
}

} // namespace vxo
