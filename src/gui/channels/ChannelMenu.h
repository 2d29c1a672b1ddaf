#pragma once

#include "MenuHost.h"
#include "channels/DisplayGroups.h"

#include <QObject>
#include <string_view>

namespace vxo {

// The Manage Channels entries of the main menu: raw channels, display groups, segments, pixel
// planes, whole-channel copy and removal, RGB conversion, master lighting, sticky channels and
// the channel pane's grey, bound to their actions.
class ChannelMenu final : public QObject {
    Q_OBJECT
public:
    ChannelMenu(MenuHost& host, const MenuParts& parts);
    // Greys the entries that have no channels to work on.
    void refresh();

private:
    void bindWholeChannelCommands();
    void manageRawChannels();
    void assignDisplayGroup();
    void chooseDisplayGroup();
    void editParents(GroupKind kind, std::string_view title);
    void autoConvertToRgb();
    void manageMasterLighting();
    void manageStickyChannels();
    void adjustGrayScale();

    MenuHost& m_host;
    MenuParts m_parts;
};

} // namespace vxo
