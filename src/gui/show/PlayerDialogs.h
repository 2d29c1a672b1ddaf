/*
 * Declares three player dialogs. Each holds widget pointers owned by Qt's parent tree and
 * references to caller objects, which must outlive the dialog.
 */
#pragma once

#include "show/TriggerEditor.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;

namespace vxo {

class FileChooser;
class PlayerAddressTable;
class PlayerMessenger;
class UserPrompts;

// "Trigger Management": the grid over TriggerManagement.
class TriggerManagementDialog : public QDialog {
    Q_OBJECT
public:
    // list is written only when the dialog is accepted. preselected is handed to the model, and
    // newKey, when set, supplies the key of each added row.
    TriggerManagementDialog(TriggerList& list, TriggerManagement::Mode mode, GuidKey preselected,
                            UserPrompts& prompts, FileChooser& files, std::function<GuidKey()> newKey,
                            std::filesystem::path currentFolder, QWidget* parent = nullptr);
    TriggerManagement& model() { return m_model; }
    QTableWidget* grid() const { return m_grid; }
    // The key chosen when the dialog was accepted (0 = none).
    GuidKey output() const { return m_output; }
    void addNew();
    void removeSelected();
    void accept() override;

    // The order is the grid's column index; Columns is the count, not a column.
    enum Column { Name, File, Select, KeyHigh, KeyLow, Args, PlayerId, PlayerDelay, PlayerStop, Columns };

private:
    void fill();
    void readBack();
    void cellClicked(int row, int column);

    // The caller's list, replaced only in accept().
    TriggerList& m_list;
    TriggerManagement m_model;
    UserPrompts& m_prompts;
    FileChooser& m_files;
    // Key source for new rows; when empty, new rows get key 0.
    std::function<GuidKey()> m_newKey;
    std::filesystem::path m_folder;
    QTableWidget* m_grid = nullptr;
    GuidKey m_output = 0;
};

// "Video Start of Show".
class VideoStartShowDialog : public QDialog {
    Q_OBJECT
public:
    // Both delays are read into the spin boxes here and written back only on OK.
    VideoStartShowDialog(VideoStartData& videos, std::uint32_t& delayLoadPlay, std::uint32_t& delayPlayBegin,
                         QWidget* parent = nullptr);
    QTableWidget* grid() const { return m_grid; }
    QSpinBox* loadDelay() const { return m_load; }
    QSpinBox* playDelay() const { return m_play; }
    // True after OK when a slot was filled (the sequence is then modified).
    bool modified() const { return m_modified; }
    void accept() override;

private:
    VideoStartData& m_videos;
    std::uint32_t& m_delayLoadPlay;
    std::uint32_t& m_delayPlayBegin;
    QTableWidget* m_grid = nullptr;
    QSpinBox* m_load = nullptr;
    QSpinBox* m_play = nullptr;
    bool m_modified = false;
};

// "Test VXO Video Player".
class TestPlayerDialog : public QDialog {
    Q_OBJECT
public:
    TestPlayerDialog(const PlayerAddressTable& players, PlayerMessenger& messenger, QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }
    QLineEdit* videoField() const { return m_video; }
    // Sends one test command through the messenger, using the selected row and the typed video
    // name.
    bool press(TestPlayer::Button b);

private:
    TestPlayer m_model;
    PlayerMessenger& m_messenger;
    QListWidget* m_list = nullptr;
    QLineEdit* m_video = nullptr;
};

} // namespace vxo
