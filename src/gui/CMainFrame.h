#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <map>

class QAction;
class QActionGroup;
class QLabel;

namespace vxo {

class Session;

// The one top-level window: the main menu, the status bar and the pane layout.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(Session& session, QWidget* parent = nullptr);

    // The menu entry with this text (nullptr if none): used by the commands and by tests.
    QAction* action(const QString& text) const;
    int rowHeight() const { return m_rowHeight; }
    void refreshStatus();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildPanes();
    void buildStatusBar();
    void connectCommands();
    void setResolution(int units25ms);
    void setGridZoom(int cellPixels, int rowPixels);
    void showAbout();
    void editDefaults(std::uint16_t kind);

    Session& m_session;
    std::map<QString, QAction*> m_actions;
    QActionGroup* m_resolutionGroup = nullptr;
    QLabel* m_versionPane = nullptr;
    QLabel* m_pathPane = nullptr;
    QLabel* m_groupPane = nullptr;
    QLabel* m_beatPane = nullptr;
    QLabel* m_cursorPane = nullptr;
    int m_rowHeight = 40;
};

} // namespace vxo
