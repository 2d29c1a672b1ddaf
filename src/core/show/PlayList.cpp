/*
 * Turns play list XML files into song names and delays and back, lists the export folder's song or
 * play list files for a picker, and holds the play list editor's rows. PlayList::save writes
 * data() through writePlayList. PlayList::load replaces the editor's settings and rows with what
 * readPlayList returns. Problems are reported through UserPrompts, and loading carries on wherever
 * it can.
 */
#include "show/PlayList.h"

#include "kit/XmlReader.h"
#include "kit/XmlWriter.h"
#include "session/Session.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vxo {

namespace {

// If no digits follow the blanks, from_chars leaves v untouched, so the result is 0. For example,
// "12abc" gives 12 and "x" gives 0.
int parseLeadingInt(std::string_view s) {
    s = skipXmlBlanks(s);
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// This rejects empty names, "." and "..", any slash or backslash, and embedded NULs, so the name
// stays a single entry inside the folder it is joined to.
bool isPlainName(std::string_view n) {
    return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\") == std::string_view::npos &&
           n.find('\0') == std::string_view::npos;
}

} // namespace

std::optional<std::string> songNameOfStoredPath(std::string_view stored) {
    const auto sep = stored.find_last_of("/\\");
    const auto dot = stored.find_last_of('.');
    // The dot must come at least two characters after the separator, which leaves a name of one
    // character or more. For example, "D:\\Data\\ExportIFiles\\Carol.vxoIdata.vxoIdata" gives
    // "Carol.vxoIdata", because only the final extension is cut.
    if (sep == std::string_view::npos || dot == std::string_view::npos || dot < sep + 2)
        return std::nullopt;
    std::string name(stored.substr(sep + 1, dot - sep - 1));
    if (!isPlainName(name))
        return std::nullopt;
    return name;
}

std::string storedPathOfSong(const std::filesystem::path& dataFolder, std::string_view songFileName) {
    // Backslashes, as every VXO writes them, so a list moves between machines.
    return dataFolder.string() + "\\" + std::string(kExportFolderName) + "\\" + std::string(songFileName) +
           std::string(kSongExtension);
}

std::optional<PlayListData> readPlayList(const std::filesystem::path& file, UserPrompts& prompts) {
    XmlReader xml;
    if (xml.parseFile(file) != 0) {
        prompts.message(kPlayListOpenError);
        return std::nullopt;
    }
    if (!xml.select("/VXO_PlayList")) {
        prompts.message(kNotAPlayList);
        return std::nullopt;
    }
    PlayListData data;
    if (auto r = xml.textAt("/VXO_PlayList/h_Random"))
        data.random = parseLeadingInt(*r) != 0;
    if (auto f = xml.textAt("/VXO_PlayList/RDS_Folder"))
        data.rdsFolder = *f;
    std::size_t declared = 0;
    if (auto n = xml.textAt("/VXO_PlayList/NumberOfSongs"))
        declared = static_cast<std::size_t>(std::max(0, parseLeadingInt(*n)));
    if (!xml.select("/VXO_PlayList/Songs")) {
        prompts.message(kNotAPlayList);
        return std::nullopt;
    }
    const std::size_t present = xml.childCount();
    // A mismatch is only reported. The songs actually present under Songs are still read.
    if (present != declared)
        prompts.message(kSongCountMismatch);
    // The delay carries over, so a song with no Delay element takes the previous song's delay, or
    // 0 for the first song.
    int delay = 0;
    for (std::size_t i = 1; i <= present; ++i) {
        // Children are numbered from 1 up to the child count of Songs.
        const std::string base = indexedPath("/VXO_PlayList/Songs", "SongSelected", i);
        if (auto d = xml.textAt(base + "/Delay"))
            delay = parseLeadingInt(*d);
        const auto stored = xml.textAt(base + "/ExportFile");
        // An entry without ExportFile is skipped without any message.
        if (!stored)
            continue;
        const auto name = songNameOfStoredPath(*stored);
        if (!name) {
            prompts.message(kFileNameError);
            continue;
        }
        data.songs.push_back({*name, delay});
    }
    return data;
}

PlayListWrite writePlayList(const std::filesystem::path& file, const std::filesystem::path& dataFolder,
                            const PlayListData& data) {
    XmlWriter w(file);
    if (!w.open())
        return PlayListWrite::OpenFailed;
    w.startTag("VXO_PlayList");
    w.number("h_Random", data.random ? 1 : 0);
    w.text("RDS_Folder", data.rdsFolder);
    w.number("NumberOfSongs", static_cast<std::uint32_t>(data.songs.size()));
    w.startTag("Songs");
    for (const auto& s : data.songs) {
        w.startTag("SongSelected");
        w.text("ExportFile", storedPathOfSong(dataFolder, s.fileName));
        w.number("Delay", static_cast<std::uint32_t>(s.delay));
        w.endTag("SongSelected");
    }
    w.endTag("Songs");
    w.endTag("VXO_PlayList");
    // The result of close alone separates a complete write from a failed one.
    return w.close() ? PlayListWrite::Saved : PlayListWrite::WriteFailed;
}

SelectExportFile::SelectExportFile(const std::filesystem::path& exportFolder, Mode mode) {
    const std::string_view ext = mode == Mode::ExportFile ? kSongExtension : kPlayListExtension;
    std::error_code ec;
    // Any iteration error stops the scan quietly. A missing folder gives an empty list.
    for (std::filesystem::directory_iterator it(exportFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec))
            continue;
        std::string name = it->path().filename().string();
        // The length check drops a file named only by the extension.
        if (name.size() > ext.size() && name.ends_with(ext))
            m_entries.push_back(std::move(name));
    }
    // Sorting fixes the order, so the index given to ok() matches the entry at that position.
    std::sort(m_entries.begin(), m_entries.end());
}

std::optional<std::string> SelectExportFile::ok(std::optional<std::size_t> selected,
                                                UserPrompts& prompts) const {
    if (!selected || *selected >= m_entries.size()) {
        prompts.message(kNoExportFileChosen);
        return std::nullopt;
    }
    return m_entries[*selected];
}

std::string playListDisplayName(std::string_view fileName) {
    // For example, "Show.vxoPL" gives "Show". With no dot, npos keeps the whole name.
    return std::string(fileName.substr(0, fileName.find('.')));
}

PlayList::PlayList(std::filesystem::path dataFolder) : m_dataFolder(std::move(dataFolder)) {}

std::string PlayList::rowText(const Row& row) {
    return row.fileName + ", " + std::to_string(row.delay) + " Delay";
}

bool PlayList::setCurrentDelay(int seconds) {
    if (seconds < kMinSongDelay || seconds > kMaxSongDelay)
        return false;
    m_delay = seconds;
    return true;
}

bool PlayList::addSong() {
    // Names of four characters or fewer, including none selected, are refused.
    if (m_selected.size() <= 4)
        return false;
    m_rows.push_back({m_selected, m_delay});
    return true;
}

void PlayList::removeSong(std::optional<std::size_t> row) {
    if (row && *row < m_rows.size())
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*row));
}

PlayListData PlayList::data() const {
    PlayListData d;
    d.random = random;
    d.rdsFolder = rdsFolder;
    for (const auto& r : m_rows)
        d.songs.push_back({r.fileName, r.delay});
    return d;
}

bool PlayList::save(UserPrompts& prompts) {
    // A name that would leave the export folder is no name.
    if (name.size() <= 2 || !isPlainName(name)) {
        prompts.message(kNoPlayListName);
        return false;
    }
    if (m_rows.empty()) {
        prompts.message(kNoPlayListSongs);
        return false;
    }
    switch (writePlayList(exportFolder() / (name + std::string(kPlayListExtension)), m_dataFolder, data())) {
    case PlayListWrite::OpenFailed:
        prompts.message(kPlayListSaveOpenError);
        return false;
    // Returning true means the dialog closes after the error message.
    case PlayListWrite::WriteFailed:
        prompts.message(kPlayListWriteError);
        return true;
    case PlayListWrite::Saved:
        break;
    }
    return true;
}

bool PlayList::load(std::string_view fileName, UserPrompts& prompts) {
    if (!isPlainName(fileName))
        return false;
    // The display name is set before reading, so it stays even when the read fails.
    name = playListDisplayName(fileName);
    const auto d = readPlayList(exportFolder() / std::string(fileName), prompts);
    // On failure, the random flag, RDS folder and rows keep their previous values.
    if (!d)
        return false;
    random = d->random;
    rdsFolder = d->rdsFolder;
    // On success, the rows are cleared before the read songs are copied in, so a loaded list
    // replaces the editor's rows rather than being added to them.
    m_rows.clear();
    for (const auto& s : d->songs)
        m_rows.push_back({s.fileName, s.delay});
    return true;
}

} // namespace vxo
