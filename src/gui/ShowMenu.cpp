// The show entries of the main menu: play lists, the schedule, video starts and the player test.
#include "CMainFrame.h"
#include "PlayerDialogs.h"
#include "ShowDialogs.h"
#include "QtSettings.h"
#include "ShowMenu.h"
#include "session/Session.h"

#include <QAction>
#include <QFileDialog>

namespace vxo {

ShowNetworkSettings showNetworkSettings(NetworkLog& log) {
    ShowNetworkSettings s = readShowNetworkSettings(QtSettings());
    for (const std::string& problem : s.problems)
        log.write(problem);
    return s;
}

void CMainFrame::connectShowCommands() {
    m_showDesk = std::make_unique<ShowDesk>(m_session.homeFolder(), m_session.clock());
    // Without address reuse another program (a second copy, a running vxo-cli show) may hold
    // the port: the window goes on without player discovery, and the log says why, instead of
    // a box that would hold the start-up.
    if (!m_showDesk->listener.start())
        m_showDesk->log.write("Unable to Allocate FindServer Thread");
    const std::filesystem::path exportFolder = m_session.homeSubfolder(kExportFolderName);
    ExportFilePicker pick = [this, exportFolder](SelectExportFile::Mode mode) -> std::optional<std::string> {
        SelectExportFileDialog d(exportFolder, mode, m_session.prompts(), this);
        if (d.exec() != QDialog::Accepted)
            return std::nullopt;
        return d.chosen();
    };
    FolderPicker folder = [this]() -> std::optional<std::string> {
        const QString f = QFileDialog::getExistingDirectory(this, "Folder To Store RDS.TXT");
        if (f.isEmpty())
            return std::nullopt;
        return f.toStdString();
    };
    auto bind = [this](const char* text, std::function<void()> run) {
        if (QAction* a = action(text)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [this, run] {
                // Nothing of the show's editors runs once a show has started.
                if (!m_session.flags().showMode)
                    run();
            });
        }
    };
    bind("Create a Play List", [this, pick, folder] {
        PlayListDialog d(m_session.homeFolder(), m_session.prompts(), pick, folder, this);
        d.exec();
    });
    bind("Modify Existing Play List", [this, pick, folder] {
        PlayListDialog d(m_session.homeFolder(), m_session.prompts(), pick, folder, this);
        d.loadExisting();
        d.exec();
    });
    bind("Create/Modify Show Schedule", [this, pick] {
        ShowScheduleDialog d(m_session.homeFolder(), m_session.prompts(), pick, {}, this);
        d.exec();
    });
    bind("Manage Start of Sequence Video Player Trigger", [this] {
        VideoStartShowDialog d(m_session.tables().videoStarts, m_session.document().DelayLoadPlay,
                               m_session.document().DelayPlayBegin, this);
        if (d.exec() == QDialog::Accepted && d.modified())
            m_session.flags().modified = true;
    });
    // The show runner: one per program run, never with a sequence in the editor.
    auto bindShow = [this, pick](const char* text, ShowStartKind kind) {
        if (QAction* a = action(text)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [this, pick, kind] {
                startShow(*m_showDesk, m_session, kind, pick, this);
            });
        }
    };
    bindShow("Play Specific Play List", ShowStartKind::PlayList);
    bindShow("Play Show Schedule", ShowStartKind::Schedule);
    bindShow("Play Show Schedule With Active Debug", ShowStartKind::ScheduleWithDebug);
    bind("Test VXO Player", [this] {
        PlayerMessenger messenger(m_showDesk->log, m_showDesk->players, {}, showNetworkSettings(m_showDesk->log).listen);
        TestPlayerDialog d(m_showDesk->players, messenger, this);
        d.exec();
    });
}

} // namespace vxo
