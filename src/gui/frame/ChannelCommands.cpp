// The Manage Channels menu of the main window: the group, segment, pixel-plane, RGB,
// lighting and sticky dialogs, and what the frame does after each.
#include "audio/AudioPane.h"
#include "frame/CMainFrame.h"
#include "channels/ChannelServiceDialogs.h"
#include "channels/ChannelPane.h"
#include "grid/EffectOperations.h"
#include "channels/GroupDialogs.h"
#include "output/LiveOutput.h"
#include "grid/MyRightView.h"
#include "session/Session.h"
#include "support/FileChooser.h"

#include <QAction>

namespace vxo {

void CMainFrame::connectChannelCommands() {
    command(MenuId::AssignDisplayGroup, &CMainFrame::assignDisplayGroup);
    command(MenuId::ChooseDisplayGroup, &CMainFrame::chooseDisplayGroup);
    command(MenuId::ManageSegmentChannels, &CMainFrame::manageSegments);
    command(MenuId::ManagePixelplaneChannels, &CMainFrame::managePixelPlanes);
    command(MenuId::AutoConvertChannelsToRgb, &CMainFrame::autoConvertToRgb);
    command(MenuId::ManageMasterLightingChannels, &CMainFrame::manageMasterLighting);
    command(MenuId::ManageStickyChannels, &CMainFrame::manageStickyChannels);
    QAction* show = action(MenuId::ShowStickyChannels);
    show->setCheckable(true);
    connect(show, &QAction::toggled, this, [this](bool on) {
        m_audioPane->showSticky(on ? &m_session : nullptr);
        m_channelPane->setStickyShown(on);
    });
}

bool CMainFrame::haveChannels() const {
    return !m_session.flags().showMode && !m_session.channels().empty();
}

void CMainFrame::assignDisplayGroup() {
    if (m_session.flags().showMode)
        return;
    GroupChooserModel chooser(m_session, GroupKind::DisplayGroup, kChooseGroupTitle);
    std::string chosen;
    // With no group yet there is nothing to choose: straight to a new one.
    if (!chooser.entries().empty()) {
        GroupChooserDialog dialog(chooser, m_store, m_grid, m_progress, this);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        gridChanged(); // a Delete in the chooser may have emptied or retired rows
        if (!accepted)
            return;
        if (!dialog.newRequested() && chooser.chosen())
            chosen = chooser.chosen()->name;
    }
    SelectChannelsModel members = chosen.empty() ? SelectChannelsModel(m_session, GroupKind::DisplayGroup)
                                                 : SelectChannelsModel::forGroup(m_session, chosen);
    SelectChannelsDialog editor(members, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    // After New the name is empty: the active group is cleared and the grid keeps its rows.
    useGroup(m_session, m_store, m_grid, chosen);
    gridChanged();
}

void CMainFrame::chooseDisplayGroup() {
    if (m_session.flags().showMode || !haveGroupToUse(m_session))
        return;
    GroupChooserModel chooser(m_session, GroupKind::DisplayGroup, kChooseGroupToUseTitle);
    GroupChooserDialog dialog(chooser, m_store, m_grid, m_progress, this);
    if (dialog.exec() != QDialog::Accepted || !chooser.chosen())
        return;
    useGroup(m_session, m_store, m_grid, chooser.chosen()->name);
    m_view->scrollToRow(0);
    gridChanged();
}

void CMainFrame::manageSegments() {
    editParents(GroupKind::Segment, kChooseSegmentTitle);
}

void CMainFrame::managePixelPlanes() {
    editParents(GroupKind::PixelPlane, kChoosePixelPlaneTitle);
}

void CMainFrame::editParents(GroupKind kind, std::string_view title) {
    if (!haveChannels())
        return;
    GroupChooserModel chooser(m_session, kind, title);
    GroupChooserDialog dialog(chooser, m_store, m_grid, m_progress, this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    gridChanged(); // a Delete in the chooser may have emptied or retired rows
    if (!accepted)
        return;
    SelectChannelsModel members =
        dialog.newRequested() || !chooser.chosen()
            ? SelectChannelsModel(m_session, kind)
            : SelectChannelsModel::forParent(m_session, kind, chooser.chosen()->key);
    SelectChannelsDialog editor(members, this);
    editor.exec();
    // A parent's members may have changed: build the rows again so it shows them.
    activateGroup(m_session, m_store, m_grid, m_session.document().h_WhichViewableWorkGroupIsActive);
    gridChanged();
}

void CMainFrame::autoConvertToRgb() {
    if (!haveChannels())
        return;
    RgbConversionModel model(m_session);
    RgbConversionDialog dialog(model, m_store, m_progress, this);
    dialog.chooseFile = [this](bool save) {
        // Saving over a profile asks its own append-or-replace question.
        const auto file = m_files.choose({save ? FileRequest::Kind::Save : FileRequest::Kind::Open,
                                          std::string(kRgbProfileFilter), m_session.workingFolder(), false});
        return file ? QString::fromStdString(file->string()) : QString();
    };
    dialog.exec();
    if (dialog.converted() > 0)
        m_editing->history().clear(); // conversions have no undo
    if (m_commands.afterRgbConversion(dialog.converted()))
        close(); // the new channels are structured in a new run
}

void CMainFrame::manageMasterLighting() {
    if (m_session.flags().showMode)
        return;
    MasterLightingModel model(m_session);
    MasterLightingDialog dialog(model, m_store, m_progress, this);
    // The lighting scaled levels across the sequence: the lights take them all.
    if (dialog.exec() == QDialog::Accepted && m_live->engine().outputActive())
        m_live->republishAll();
    gridChanged();
}

void CMainFrame::manageStickyChannels() {
    if (!haveChannels())
        return;
    StickyChannelsModel model(m_session);
    StickyChannelsDialog(model, this).exec();
    showCurrentSong(); // the waveform pane shows the sticky channels
    gridChanged();
}

void CMainFrame::gridChanged() {
    m_view->contentChanged();
    m_channelPane->update();
}

} // namespace vxo
