#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;
class FileChooser;

inline constexpr std::string_view kManageWhichFile = "Please select the VXO Folder/File you wish to Manage";
inline constexpr std::string_view kConfirmDeleteBackups = "Are Your SURE you want these Files DELETED?";
inline constexpr std::string_view kNoFileSelected = "No File Selected";
inline constexpr std::string_view kConfirmRestore =
    "Are You SURE you want to Replace \r\n\r\nyour Existing VXO File\r\n\r\nWith the ONE Selected?";
inline constexpr std::string_view kRestoreCloses =
    "We will Now CLOSE VXO\r\n\r\nWhen you Restart, the Selected File will be Active";
inline constexpr std::string_view kBackupListHeading = "VXO Files by Date/Time Saved";

// One backup a save left behind: "<base>.vxo.<day>_<seconds>.vxo1", or
// "<base>.vxo.<day>_<seconds>_<serial>.vxo1" for a later save in the same second.
struct SavedFileRow {
    std::string fileName;
    std::string baseName;
    int dayNumber = 0;
    int seconds = 0;
    std::string display; // "<base> - <mm/dd/yy> @ <h:mm AM>"
    bool highlighted = false;
};

// The row for a file name, or nullopt when the name is not a backup's.
std::optional<SavedFileRow> parseBackupName(std::string_view fileName);

// The rules of "Manage Saved VXO Files": which backups are listed, deleting them and making one
// the sequence file again. The dialog only shows the rows and forwards the clicks.
class SavedFiles {
public:
    explicit SavedFiles(Session& session);

    // Chooses the folder (the open sequence's, else asks for a sequence file) and lists it.
    // False when nothing is listed because the user cancelled or chose a wrong file.
    bool open(FileChooser& chooser);
    // Lists the backups of a folder, in the order the folder gives them.
    void list(const std::filesystem::path& folder);

    const std::filesystem::path& folder() const { return m_folder; }
    const std::vector<SavedFileRow>& rows() const { return m_rows; }
    std::optional<std::size_t> selected() const { return m_selected; }

    // A click selects and highlights the row; the previous one loses its highlight.
    void click(std::size_t row);
    // After asking, deletes the highlighted files; a file that cannot be deleted keeps its row.
    void deleteHighlighted();

    enum class Restore { NotDone, Restored };
    // Makes the selected backup the sequence file; the file it replaces is kept as
    // "<name>_<day>_<seconds>.Replaced". With unsaved work it first asks whether to save it
    // (Yes runs save, which gives false when it failed; No discards; Cancel stops). Restored
    // means the program must now close, without saving: the modified flag is cleared so the
    // restored file is not written over.
    Restore restoreSelected(const std::function<bool()>& save = {});

private:
    Session& m_session;
    std::filesystem::path m_folder;
    std::vector<SavedFileRow> m_rows;
    std::optional<std::size_t> m_selected;
};

} // namespace vxo
