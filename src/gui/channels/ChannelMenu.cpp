// The Manage Channels menu: the raw channel manager, the group, segment, pixel-plane, RGB,
// lighting and sticky dialogs, the whole-channel commands, and what the window does after each.
#include "channels/ChannelMenu.h"

#include "audio/AudioPane.h"
#include "channels/ChannelPane.h"
#include "channels/ChannelServiceDialogs.h"
#include "channels/GroupDialogs.h"
#include "channels/ManagerChannels.h"
#include "desk/DeskCommands.h"
#include "grid/EffectOperations.h"
#include "grid/MyRightView.h"
#include "output/LiveOutput.h"
#include "session/Session.h"
#include "support/FileChooser.h"

#include <QAction>
#include <QInputDialog>
#include <algorithm>

namespace vxo {

namespace {

inline constexpr const char* kGrayScaleTitle = "Set Gray Scale of Left Pane";
inline constexpr const char* kGrayScaleText = "Enter Gray Scale Value\r\n\r\n255 is white - 75 is Black";

} // namespace

ChannelMenu::ChannelMenu(MenuHost& host, const MenuParts& parts) : m_host(host), m_parts(parts) {
    auto command = [this](MenuId id, void (ChannelMenu::*run)()) {
        bindCommand(m_host, this, id, [this, run] { (this->*run)(); });
    };
    command(MenuId::ManageRawChannels, &ChannelMenu::manageRawChannels);
    command(MenuId::AssignDisplayGroup, &ChannelMenu::assignDisplayGroup);
    command(MenuId::ChooseDisplayGroup, &ChannelMenu::chooseDisplayGroup);
    bindCommand(m_host, this, MenuId::ManageSegmentChannels,
                [this] { editParents(GroupKind::Segment, kChooseSegmentTitle); });
    bindCommand(m_host, this, MenuId::ManagePixelplaneChannels,
                [this] { editParents(GroupKind::PixelPlane, kChoosePixelPlaneTitle); });
    command(MenuId::AutoConvertChannelsToRgb, &ChannelMenu::autoConvertToRgb);
    command(MenuId::ManageMasterLightingChannels, &ChannelMenu::manageMasterLighting);
    command(MenuId::ManageStickyChannels, &ChannelMenu::manageStickyChannels);
    QAction* show = m_host.action(MenuId::ShowStickyChannels);
    show->setCheckable(true);
    connect(show, &QAction::toggled, this, [this](bool on) {
        m_parts.audioPane.showSticky(on ? &m_parts.session : nullptr);
        m_parts.channelPane.setStickyShown(on);
    });
    command(MenuId::AdjustGrayScale, &ChannelMenu::adjustGrayScale);
    bindWholeChannelCommands();
}

void ChannelMenu::bindWholeChannelCommands() {
    // The whole-channel commands, completed by clicks in the channel pane; its right click
    // offers them too.
    ChannelPane& channelPane = m_parts.channelPane;
    Session& session = m_parts.session;
    QAction* paste = m_host.action(MenuId::CopyPasteWholeChannels);
    QAction* remove = m_host.action(MenuId::RemoveAllEffectsFromAChannel);
    connect(paste, &QAction::triggered, this, [&session, &channelPane] {
        if (!session.flags().showMode)
            channelPane.beginPaste();
    });
    connect(remove, &QAction::triggered, this, [&session, &channelPane] {
        if (!session.flags().showMode)
            channelPane.beginRemove();
    });
    channelPane.addAction(paste);
    channelPane.addAction(remove);
    channelPane.setContextMenuPolicy(Qt::ActionsContextMenu);
    EffectOperations& editing = m_parts.editing;
    connect(&channelPane, &ChannelPane::pasteRequested, this,
            [this, &editing](std::size_t first, std::size_t last, std::size_t target) {
                editing.pasteWholeChannels(static_cast<std::uint32_t>(first),
                                           static_cast<std::uint32_t>(last),
                                           static_cast<std::uint32_t>(target));
                m_host.afterCommand();
            });
    connect(&channelPane, &ChannelPane::removeRequested, this, [this, &editing](std::size_t row) {
        editing.removeAllEffects(static_cast<std::uint32_t>(row));
        m_host.afterCommand();
    });
}

void ChannelMenu::refresh() {
    // Greyed rather than silent while there is nothing for them to work on.
    const bool channels = !m_parts.session.channels().empty();
    for (MenuId id :
         {MenuId::ManageSegmentChannels, MenuId::ManagePixelplaneChannels, MenuId::AutoConvertChannelsToRgb,
          MenuId::ManageStickyChannels, MenuId::ShowStickyChannels, MenuId::CopyPasteWholeChannels,
          MenuId::RemoveAllEffectsFromAChannel})
        m_host.action(id)->setEnabled(channels);
}

void ChannelMenu::manageRawChannels() {
    if (!m_parts.commands.beforeChannelManager())
        return;
    ManagerChannels dialog(m_parts.session, &m_host.mainWindow());
    dialog.exec();
    if (m_parts.session.flags().channelsRemoved)
        m_parts.editing.history().clear(); // there is no undo past a channel deletion
    if (m_parts.commands.afterChannelManager())
        m_host.mainWindow().close(); // restructured: the sequence is reopened in a new run
}

void ChannelMenu::assignDisplayGroup() {
    Session& session = m_parts.session;
    if (session.flags().showMode)
        return;
    GroupChooserModel chooser(session, GroupKind::DisplayGroup, kChooseGroupTitle);
    std::string chosen;
    // With no group yet there is nothing to choose: straight to a new one.
    if (!chooser.entries().empty()) {
        GroupChooserDialog dialog(chooser, m_parts.store, m_parts.grid, m_parts.progress,
                                  &m_host.mainWindow());
        const bool accepted = dialog.exec() == QDialog::Accepted;
        m_host.gridChanged(); // a Delete in the chooser may have emptied or retired rows
        if (!accepted)
            return;
        if (!dialog.newRequested() && chooser.chosen())
            chosen = chooser.chosen()->name;
    }
    SelectChannelsModel members = chosen.empty() ? SelectChannelsModel(session, GroupKind::DisplayGroup)
                                                 : SelectChannelsModel::forGroup(session, chosen);
    SelectChannelsDialog editor(members, &m_host.mainWindow());
    if (editor.exec() != QDialog::Accepted)
        return;
    // After New the name is empty: the active group is cleared and the grid keeps its rows.
    useGroup(session, m_parts.store, m_parts.grid, chosen);
    m_host.gridChanged();
}

void ChannelMenu::chooseDisplayGroup() {
    Session& session = m_parts.session;
    if (session.flags().showMode || !haveGroupToUse(session))
        return;
    GroupChooserModel chooser(session, GroupKind::DisplayGroup, kChooseGroupToUseTitle);
    GroupChooserDialog dialog(chooser, m_parts.store, m_parts.grid, m_parts.progress, &m_host.mainWindow());
    if (dialog.exec() != QDialog::Accepted || !chooser.chosen())
        return;
    useGroup(session, m_parts.store, m_parts.grid, chooser.chosen()->name);
    m_parts.view.scrollToRow(0);
    m_host.gridChanged();
}

void ChannelMenu::editParents(GroupKind kind, std::string_view title) {
    Session& session = m_parts.session;
    if (!haveChannels(session))
        return;
    GroupChooserModel chooser(session, kind, title);
    GroupChooserDialog dialog(chooser, m_parts.store, m_parts.grid, m_parts.progress, &m_host.mainWindow());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_host.gridChanged(); // a Delete in the chooser may have emptied or retired rows
    if (!accepted)
        return;
    SelectChannelsModel members = dialog.newRequested() || !chooser.chosen()
                                      ? SelectChannelsModel(session, kind)
                                      : SelectChannelsModel::forParent(session, kind, chooser.chosen()->key);
    SelectChannelsDialog editor(members, &m_host.mainWindow());
    editor.exec();
    // A parent's members may have changed: build the rows again so it shows them.
    activateGroup(session, m_parts.store, m_parts.grid, session.document().h_WhichViewableWorkGroupIsActive);
    m_host.gridChanged();
}

void ChannelMenu::autoConvertToRgb() {
    Session& session = m_parts.session;
    if (!haveChannels(session))
        return;
    RgbConversionModel model(session);
    RgbConversionDialog dialog(model, m_parts.store, m_parts.progress, &m_host.mainWindow());
    dialog.chooseFile = [this](bool save) {
        // Saving over a profile asks its own append-or-replace question.
        const auto file =
            m_parts.files.choose({save ? FileRequest::Kind::Save : FileRequest::Kind::Open,
                                  std::string(kRgbProfileFilter), m_parts.session.workingFolder(), false});
        return file ? QString::fromStdString(file->string()) : QString();
    };
    dialog.exec();
    if (dialog.converted() > 0)
        m_parts.editing.history().clear(); // conversions have no undo
    if (m_parts.commands.afterRgbConversion(dialog.converted()))
        m_host.mainWindow().close(); // the new channels are structured in a new run
}

void ChannelMenu::manageMasterLighting() {
    if (m_parts.session.flags().showMode)
        return;
    MasterLightingModel model(m_parts.session);
    MasterLightingDialog dialog(model, m_parts.store, m_parts.progress, &m_host.mainWindow());
    // The lighting scaled levels across the sequence: the lights take them all.
    if (dialog.exec() == QDialog::Accepted && m_parts.live.engine().outputActive())
        m_parts.live.republishAll();
    m_host.gridChanged();
}

void ChannelMenu::manageStickyChannels() {
    if (!haveChannels(m_parts.session))
        return;
    StickyChannelsModel model(m_parts.session);
    StickyChannelsDialog(model, &m_host.mainWindow()).exec();
    m_host.showCurrentSong(); // the waveform pane shows the sticky channels
    m_host.gridChanged();
}

void ChannelMenu::adjustGrayScale() {
    MyDocument& doc = m_parts.session.document();
    if (m_parts.session.flags().showMode)
        return;
    bool ok = false;
    const int grey = QInputDialog::getInt(&m_host.mainWindow(), kGrayScaleTitle, kGrayScaleText,
                                          std::clamp<int>(doc.h_GrayScaleLeftPane, 75, 255), 75, 255, 1, &ok);
    if (!ok)
        return;
    doc.h_GrayScaleLeftPane = static_cast<std::int16_t>(grey);
    m_parts.session.flags().modified = true;
    m_parts.channelPane.update();
}

} // namespace vxo
