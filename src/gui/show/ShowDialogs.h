#pragma once

#include "show/PlayList.h"
#include "show/ShowSchedule.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace vxo {

class UserPrompts;

// "Select Export File": the songs or the play lists of the export folder.
class SelectExportFileDialog : public QDialog {
    Q_OBJECT
public:
    SelectExportFileDialog(const std::filesystem::path& exportFolder, SelectExportFile::Mode mode,
                           UserPrompts& prompts, QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }
    const std::optional<std::string>& chosen() const { return m_chosen; }
    void accept() override; // stays open without a choice

private:
    SelectExportFile m_model;
    UserPrompts& m_prompts;
    QListWidget* m_list = nullptr;
    std::optional<std::string> m_chosen;
};

// How the dialogs below ask for a file of the export folder: the picker dialog by default,
// tests answer directly.
using ExportFilePicker = std::function<std::optional<std::string>(SelectExportFile::Mode)>;
// How the play list editor asks for the RDS folder.
using FolderPicker = std::function<std::optional<std::string>()>;

// "Play List": the editor over PlayList. With load set, it first asks for a list to modify.
class PlayListDialog : public QDialog {
    Q_OBJECT
public:
    PlayListDialog(const std::filesystem::path& dataFolder, UserPrompts& prompts, ExportFilePicker pick,
                   FolderPicker folder, QWidget* parent = nullptr);
    // "Modify Existing Play List": picks and loads a list; the editor stays empty when cancelled.
    void loadExisting();

    PlayList& model() { return m_model; }
    QLineEdit* nameField() const { return m_name; }
    QSpinBox* delayField() const { return m_delay; }
    QListWidget* songs() const { return m_songs; }
    QCheckBox* randomBox() const { return m_random; }
    void selectExportFile();
    void addSong();
    void removeSong();
    void chooseRdsFolder();
    void accept() override;

private:
    void refresh();

    PlayList m_model;
    UserPrompts& m_prompts;
    ExportFilePicker m_pick;
    FolderPicker m_folder;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_random = nullptr;
    QLabel* m_selected = nullptr;
    QSpinBox* m_delay = nullptr;
    QListWidget* m_songs = nullptr;
    QLabel* m_rds = nullptr;
};

// "Select Time": the time picker over SelectTime.
class SelectTimeDialog : public QDialog {
    Q_OBJECT
public:
    explicit SelectTimeDialog(std::uint32_t input, QWidget* parent = nullptr);
    SelectTime& model() { return m_model; }
    std::uint32_t result() const { return m_model.result(); }
    QRadioButton* hourButton(int position) const { return m_hours[position]; }
    QRadioButton* minuteButton(int position) const { return m_minutes[position]; }
    QRadioButton* pmButton() const { return m_pm; }
    QRadioButton* specialButton(SelectTime::Special s) const;

private:
    void refresh();

    SelectTime m_model;
    QRadioButton* m_hours[12] = {};
    QRadioButton* m_minutes[12] = {};
    QRadioButton* m_am = nullptr;
    QRadioButton* m_pm = nullptr;
    QRadioButton* m_afterMidnight = nullptr;
    QRadioButton* m_beforeMidnight = nullptr;
};

// "Show Event": one event of the schedule.
class ShowEventDialog : public QDialog {
    Q_OBJECT
public:
    // pickTime answers the "Select Time" picker (the dialog by default).
    using TimePicker = std::function<std::optional<std::uint32_t>(std::uint32_t)>;
    ShowEventDialog(const ScheduleEvent& event, UserPrompts& prompts, ExportFilePicker pick, TimePicker pickTime = {},
                    QWidget* parent = nullptr);
    ShowEventData& model() { return m_model; }
    const std::optional<ScheduleEvent>& result() const { return m_result; }
    void selectPlayList();
    void selectStart();
    void selectEnd();
    QCheckBox* deleteBox() const { return m_delete; }
    void accept() override;

private:
    void refresh();

    ShowEventData m_model;
    UserPrompts& m_prompts;
    ExportFilePicker m_pick;
    TimePicker m_pickTime;
    QLabel* m_list = nullptr;
    QLabel* m_start = nullptr;
    QLabel* m_end = nullptr;
    QCheckBox* m_once = nullptr;
    QCheckBox* m_remote = nullptr;
    QCheckBox* m_delete = nullptr;
    std::optional<ScheduleEvent> m_result;
};

// "Show Schedule": the week's grid; a left click edits an event, right clicks copy one.
class ShowScheduleDialog : public QDialog {
    Q_OBJECT
public:
    // editEvent answers the event dialog (the dialog by default).
    using EventEditor = std::function<std::optional<ScheduleEvent>(const ScheduleEvent&)>;
    ShowScheduleDialog(const std::filesystem::path& dataFolder, UserPrompts& prompts, ExportFilePicker pick,
                       EventEditor editEvent = {}, QWidget* parent = nullptr);
    ShowSchedule& model() { return m_model; }
    QTableWidget* grid() const { return m_grid; }
    void leftClick(int row, int day);
    void rightClick(int row, int day);
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshCell(int row, int day);

    ShowSchedule m_model;
    UserPrompts& m_prompts;
    EventEditor m_editEvent;
    QTableWidget* m_grid = nullptr;
};

} // namespace vxo
