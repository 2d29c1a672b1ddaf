#pragma once

#include "show/ShowDialogs.h"
#include "show/PlayListShow.h"

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace vxo {

// "Play a Specific Show": the modeless window over the show runner. Its one-second timer
// drives the runner; the window only shows the runner's state and forwards clicks. Its log
// holds the runner's last lines, newest on top, added one by one.
class PlayListShowWindow : public QDialog {
    Q_OBJECT
public:
    PlayListShowWindow(ShowServices services, const ShowScheduleTable& table, bool debugAtStart,
                       ExportFilePicker pick, QWidget* parent = nullptr);
    ~PlayListShowWindow() override;

    PlayListShow& runner() { return *m_runner; }
    QTimer* timer() const { return m_timer; }
    QListWidget* songs() const { return m_songs; }
    QListWidget* log() const { return m_log; }
    QLineEdit* listName() const { return m_name; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* playNowButton() const { return m_playNow; }
    QRadioButton* playNowMode() const { return m_modeNow; }
    QRadioButton* scheduledMode() const { return m_modeScheduled; }
    QCheckBox* remoteBox() const { return m_remote; }
    QLabel* startsText() const { return m_starts; }
    QLabel* endsText() const { return m_ends; }

    void selectPlayList();
    void reject() override; // "Cancel"

private:
    void refresh();

    std::unique_ptr<PlayListShow> m_runner;
    ExportFilePicker m_pick;
    QTimer* m_timer = nullptr;
    QTimer* m_stepTimer = nullptr; // a starting song's next step, between ticks
    QPushButton* m_select = nullptr;
    QLineEdit* m_name = nullptr;
    QRadioButton* m_modeNow = nullptr;
    QRadioButton* m_modeScheduled = nullptr;
    QPushButton* m_playNow = nullptr;
    QCheckBox* m_remote = nullptr;
    QCheckBox* m_debug = nullptr;
    QCheckBox* m_dontMute = nullptr;
    QListWidget* m_songs = nullptr;
    QListWidget* m_log = nullptr;
    QLabel* m_starts = nullptr;
    QLabel* m_ends = nullptr;
    QLineEdit* m_current = nullptr;
    std::vector<std::string> m_shownSongs;
    bool m_refreshing = false;
};

} // namespace vxo
