// The library entries of the main menu.
#include "library/LibraryMenu.h"

#include "desk/Application.h"
#include "editor/GridRows.h"
#include "grid/MyRightView.h"
#include "library/LibraryDialogs.h"
#include "library/LibraryFile.h"
#include "library/LibraryLoad.h"
#include "qt/QtProgress.h"
#include "session/Session.h"

#include <QAction>
#include <QInputDialog>

namespace vxo {

// Each of the five actions that exists is enabled and bound to its member.
LibraryMenu::LibraryMenu(Application& app, QWidget* window, const ActionOf& action, Frame frame)
    : m_app(app), m_window(window), m_frame(std::move(frame)) {
    // A null action from the lookup is skipped and stays as it was.
    auto bind = [this, &action](MenuId id, void (LibraryMenu::*run)()) {
        if (QAction* a = action(id)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [this, run] {
                // None of them does anything while a show runs.
                if (!m_app.session().flags().showMode)
                    (this->*run)();
            });
        }
    };
    bind(MenuId::ViewLibrary, &LibraryMenu::viewLibraries);
    bind(MenuId::MakeNewLibrary, &LibraryMenu::makeLibrary);
    bind(MenuId::AddToLibrary, &LibraryMenu::addToLibrary);
    bind(MenuId::InsertFromLibrary, &LibraryMenu::insertFromLibrary);
    bind(MenuId::LoadChannelLayout, &LibraryMenu::loadChannelLayout);
}

// m_waiting is mutable so this getter can drop a stale wait. When the grid is gone or its
// waitingClick has been cleared, the stored insert is discarded before it is returned.
const std::optional<PendingInsert>& LibraryMenu::waitingInsert() const {
    // Esc in the grid view ends the wait there.
    if (!m_frame.grid || !m_frame.grid->waitingClick)
        m_waiting.reset();
    return m_waiting;
}

void LibraryMenu::viewLibraries() {
    Session& session = m_app.session();
    LibraryBrowser browser(libraryFolder(session.homeFolder()), LibraryBrowserModel::Mode::View,
                           session.document().h_Resolution25MsecUnits, session.prompts(), m_window);
    browser.exec();
}

// Cancel leaves things as they are; any accepted text, even empty, goes to vxo::makeLibrary.
void LibraryMenu::makeLibrary() {
    Session& session = m_app.session();
    bool ok = false;
    const QString name = QInputDialog::getText(
        m_window, QString(), QString::fromUtf8(kNewLibraryPrompt.data(), kNewLibraryPrompt.size()),
        QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    vxo::makeLibrary(libraryFolder(session.homeFolder()), name.toStdString(), session.prompts());
}

void LibraryMenu::addToLibrary() {
    Session& session = m_app.session();
    // Adding needs a loaded sequence with channels.
    if (session.channels().empty()) {
        session.prompts().message(kNoSequenceLoaded);
        return;
    }
    std::optional<EffectGroupBox> box;
    MyRightView* grid = m_frame.grid;
    const GridRows& rows = m_frame.rows();
    // A box is offered only when one is active in the grid and its last row lies within the grid
    // rows. Rows whose key matches no channel are skipped. For example, box rows 2 to 4 with row 3
    // unmatched give two channels. If none match, the dialog gets no box.
    if (grid && grid->boxActive() && grid->box() && grid->box()->lastRow < rows.rows.size()) {
        const GridBox& b = *grid->box();
        EffectGroupBox cut;
        for (std::size_t r = b.firstRow; r <= b.lastRow; ++r)
            if (const RawChan* c = session.channels().findByKey(rows.rows[r]))
                cut.rows.push_back(c);
        cut.firstCell = b.firstCell;
        cut.lastCell = b.lastCell;
        if (!cut.rows.empty())
            box = std::move(cut);
    }
    const auto folder = libraryFolder(session.homeFolder());
    LibraryAddModel model(folder, box, session.document().h_Resolution25MsecUnits);
    LibraryInsertDialog dialog(model, session.prompts(), m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto library = folder / dialog.chosenLibrary();
    // The element's key leaves the sequence unmodified: nothing of it changes.
    const GuidKey key = session.keys().next();
    // A layout is written with a progress window; an effect group only when the model still holds
    // a box.
    if (model.element() == LibraryAddModel::Element::Layout) {
        QtProgress progress(m_window);
        addLayoutToLibrary(session, library, dialog.descriptionText(), key, session.workingFolder(), progress,
                           session.prompts());
    } else if (model.box()) {
        addEffectGroupToLibrary(session, m_app.store(), library, *model.box(), dialog.descriptionText(), key,
                                session.prompts());
    }
}

void LibraryMenu::insertFromLibrary() {
    Session& session = m_app.session();
    const auto folder = libraryFolder(session.homeFolder());
    LibraryBrowser browser(folder, LibraryBrowserModel::Mode::EffectGroup,
                           session.document().h_Resolution25MsecUnits, session.prompts(), m_window);
    // Cancel, or accepting without a choice, ends here.
    if (browser.exec() != QDialog::Accepted || !browser.model().choice())
        return;
    const auto& choice = *browser.model().choice();
    // beginInsert may refuse with nullopt. Otherwise the insert waits for a click in the grid.
    if (auto pending =
            beginInsert(session.prompts(), {folder / choice.fileName, choice.key, choice.channels}))
        wait(std::move(*pending));
}

// Without a grid view, the insert is dropped.
void LibraryMenu::wait(PendingInsert insert) {
    MyRightView* grid = m_frame.grid;
    if (!grid)
        return;
    m_waiting = std::move(insert);
    // The grid calls this handler with the clicked point, or with nullopt when the click was not
    // on a cell.
    grid->waitingClick = [this](std::optional<GridPoint> point) {
        if (!point || !m_waiting)
            return; // not a cell: the insert still waits
        // The insert is copied out before clearWait resets m_waiting and the handler, so one click
        // places it once.
        const PendingInsert chosen = *m_waiting;
        clearWait();
        Session& session = m_app.session();
        MyRightView* view = m_frame.grid;
        // The clicked row and cell become the group's upper left corner.
        insertEffectGroup(session, m_app.store(), view->renderer(), m_frame.rows().rows, chosen,
                          static_cast<std::uint32_t>(point->row), point->cell);
        if (m_frame.historyEnds)
            m_frame.historyEnds();
        // The grid then redraws its effects and reports the edit.
        view->effectsChanged();
        Q_EMIT view->edited();
    };
}

void LibraryMenu::clearWait() {
    m_waiting.reset();
    if (m_frame.grid)
        m_frame.grid->waitingClick = nullptr;
}

// Checks run in order: the song is ready, a layout is chosen, an unnamed sequence gets a name,
// then existing channels are asked about.
void LibraryMenu::loadChannelLayout() {
    Session& session = m_app.session();
    if (!songReadyForLayout(session))
        return;
    const auto folder = libraryFolder(session.homeFolder());
    LibraryBrowser browser(folder, LibraryBrowserModel::Mode::Layout,
                           session.document().h_Resolution25MsecUnits, session.prompts(), m_window);
    if (browser.exec() != QDialog::Accepted || !browser.model().choice())
        return;
    const auto choice = *browser.model().choice();
    // An unnamed sequence must be named first; if the naming step is missing or fails, nothing is
    // loaded.
    if (session.baseName().empty() && (!m_frame.nameSequence || !m_frame.nameSequence()))
        return;
    // Merge is used when the sequence has none of its own channels, so no question is asked.
    ExistingChannels mode = ExistingChannels::Merge;
    if (hasOwnChannels(session)) {
        const auto answer = askExistingChannels(session.prompts());
        if (!answer)
            return;
        mode = *answer;
    }
    QtProgress progress(m_window);
    loadLayout(session, folder / choice.fileName, choice.key, mode, progress);
    // The channel pane and grid are told about the new channels.
    if (m_frame.channelsChanged)
        m_frame.channelsChanged();
}

} // namespace vxo
