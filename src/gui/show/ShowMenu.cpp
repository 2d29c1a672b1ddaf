// The show entries of the main menu: play lists, the schedule, video starts and the player test.
#include "show/ShowMenu.h"

#include "show/PlayerDialogs.h"
#include "show/ShowDialogs.h"
#include "desk/Application.h"
#include "session/Session.h"

#include <QAction>
#include <QFileDialog>

namespace vxo {

ShowNetworkSettings showNetworkSettings(const Settings& settings, NetworkLog& log) {
    ShowNetworkSettings s = readShowNetworkSettings(settings);
    for (const std::string& problem : s.problems)
        log.write(problem);
    return s;
}

ShowMenu::ShowMenu(Application& app, QWidget* window, const ActionOf& action)
    : m_desk(std::make_unique<ShowDesk>(app)) {
    Session& session = app.session();
    // Without address reuse another program (a second copy, a running vxo-cli show) may hold
    // the port: the window goes on without player discovery, and the log says why, instead of
    // a box that would hold the start-up.
    if (!m_desk->listener.start())
        m_desk->log.write("Unable to Allocate FindServer Thread");
    const std::filesystem::path exportFolder = session.homeSubfolder(kExportFolderName);
    ExportFilePicker pick = [&session, window, exportFolder](SelectExportFile::Mode mode) -> std::optional<std::string> {
        SelectExportFileDialog d(exportFolder, mode, session.prompts(), window);
        if (d.exec() != QDialog::Accepted)
            return std::nullopt;
        return d.chosen();
    };
    FolderPicker folder = [window]() -> std::optional<std::string> {
        const QString f = QFileDialog::getExistingDirectory(window, "Folder To Store RDS.TXT");
        if (f.isEmpty())
            return std::nullopt;
        return f.toStdString();
    };
    auto bind = [this, &session, &action](MenuId id, std::function<void()> run) {
        if (QAction* a = action(id)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [&session, run] {
                // Nothing of the show's editors runs once a show has started.
                if (!session.flags().showMode)
                    run();
            });
        }
    };
    bind(MenuId::CreateAPlayList, [&session, window, pick, folder] {
        PlayListDialog d(session.homeFolder(), session.prompts(), pick, folder, window);
        d.exec();
    });
    bind(MenuId::ModifyExistingPlayList, [&session, window, pick, folder] {
        PlayListDialog d(session.homeFolder(), session.prompts(), pick, folder, window);
        d.loadExisting();
        d.exec();
    });
    bind(MenuId::CreateModifyShowSchedule, [&session, window, pick] {
        ShowScheduleDialog d(session.homeFolder(), session.prompts(), pick, {}, window);
        d.exec();
    });
    bind(MenuId::VideoPlayerTrigger, [&session, window] {
        VideoStartShowDialog d(session.tables().videoStarts, session.document().DelayLoadPlay,
                               session.document().DelayPlayBegin, window);
        if (d.exec() == QDialog::Accepted && d.modified())
            session.flags().modified = true;
    });
    // The show runner: one per program run, never with a sequence in the editor.
    auto bindShow = [this, window, pick, &action](MenuId id, ShowStartKind kind) {
        if (QAction* a = action(id)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [this, window, pick, kind] {
                startShow(*m_desk, kind, pick, window);
            });
        }
    };
    bindShow(MenuId::PlaySpecificPlayList, ShowStartKind::PlayList);
    bindShow(MenuId::PlayShowSchedule, ShowStartKind::Schedule);
    bindShow(MenuId::PlayShowScheduleWithActiveDebug, ShowStartKind::ScheduleWithDebug);
    bind(MenuId::TestVxoPlayer, [this, window] {
        PlayerMessenger messenger(m_desk->log, m_desk->players, {},
                                  showNetworkSettings(m_desk->app.settings(), m_desk->log).listen);
        TestPlayerDialog d(m_desk->players, messenger, window);
        d.exec();
    });
}

ShowMenu::~ShowMenu() = default;

} // namespace vxo
