#pragma once

#include "support/UserPrompts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

inline constexpr std::string_view kExportFolderName = "ExportIFiles";
inline constexpr std::string_view kPlayListExtension = ".vxoPL";
inline constexpr std::string_view kSongExtension = ".vxoIdata";

inline constexpr std::string_view kPlayListOpenError = "Unable to Open Play List";
inline constexpr std::string_view kNotAPlayList = "Does Not Appear to be a VXO Play List File";
inline constexpr std::string_view kSongCountMismatch = "The Number of Song does not match File Count";
inline constexpr std::string_view kNoExportFileChosen = "No Selection Made";
inline constexpr std::string_view kNoPlayListName = "No Play List Name Identified";
inline constexpr std::string_view kNoPlayListSongs = "No Play List Songs Identified";
inline constexpr std::string_view kPlayListSaveOpenError = "Unable to Save Play List";
inline constexpr std::string_view kPlayListWriteError = "Error Saving Sequence";

inline constexpr int kDefaultSongDelay = 15;
inline constexpr int kMinSongDelay = 1;
inline constexpr int kMaxSongDelay = 600;

struct PlayListSong {
    std::string fileName; // "Carol.vxoIdata", looked up in the export folder
    int delay = 0;        // seconds
    bool operator==(const PlayListSong&) const = default;
};

// The contents of a .vxoPL file.
struct PlayListData {
    bool random = false;
    std::string rdsFolder;
    std::vector<PlayListSong> songs;
    bool operator==(const PlayListData&) const = default;
};

// The song's own file name from a stored path: the part between the last '\' or '/' and the
// last '.'. Only that name is used, so a stored path can never reach outside the export folder.
std::optional<std::string> songNameOfStoredPath(std::string_view stored);
// What the file holds for a song: the data folder's export folder, the name and the doubled
// extension.
std::string storedPathOfSong(const std::filesystem::path& dataFolder, std::string_view songFileName);

// Reads a play list, reporting problems through prompts. Nullopt when the file cannot be used
// at all; a song count that disagrees or a song that cannot be named is reported and loading
// goes on with what is there.
std::optional<PlayListData> readPlayList(const std::filesystem::path& file, UserPrompts& prompts);

enum class PlayListWrite { Saved, OpenFailed, WriteFailed };
PlayListWrite writePlayList(const std::filesystem::path& file, const std::filesystem::path& dataFolder,
                            const PlayListData& data);

// The file picker over the export folder: songs or play lists, sorted by name.
class SelectExportFile {
public:
    enum class Mode { ExportFile, PlayList };
    SelectExportFile(const std::filesystem::path& exportFolder, Mode mode);

    const std::vector<std::string>& entries() const { return m_entries; }
    // "OK": the chosen entry, or "No Selection Made" (and nullopt) with nothing selected.
    std::optional<std::string> ok(std::optional<std::size_t> selected, UserPrompts& prompts) const;

private:
    std::vector<std::string> m_entries;
};

// The name a play list file is shown under: its file name up to the first '.'.
std::string playListDisplayName(std::string_view fileName);

// The rules of the "Play List" editor.
class PlayList {
public:
    struct Row {
        std::string fileName;
        int delay = 0;
        bool operator==(const Row&) const = default;
    };

    PlayList(std::filesystem::path dataFolder);

    std::string name;
    bool random = false;
    std::string rdsFolder;

    const std::vector<Row>& rows() const { return m_rows; }
    // "Carol.vxoIdata, 15 Delay"
    static std::string rowText(const Row& row);

    int currentDelay() const { return m_delay; }
    // The delay field refuses a value outside 1..600.
    bool setCurrentDelay(int seconds);
    const std::string& selectedExportFile() const { return m_selected; }
    void setSelectedExportFile(std::string fileName) { m_selected = std::move(fileName); }

    // "Add Song to List": only with an export file of more than 4 characters chosen.
    bool addSong();
    void removeSong(std::optional<std::size_t> row);

    // "OK": true when the dialog closes (saved, or the file was opened but its write failed).
    bool save(UserPrompts& prompts);
    // "Modify Existing Play List" after the picker chose fileName; false when it could not be read.
    bool load(std::string_view fileName, UserPrompts& prompts);

    std::filesystem::path exportFolder() const { return m_dataFolder / kExportFolderName; }
    PlayListData data() const;

private:
    std::filesystem::path m_dataFolder;
    std::vector<Row> m_rows;
    int m_delay = kDefaultSongDelay;
    std::string m_selected;
};

} // namespace vxo
