#pragma once

#include "MenuHost.h"

#include <QObject>
#include <cstdint>

namespace vxo {

// The grid's editing entries of the main menu (custom effect groups, pixel planes, the effect
// defaults, the fast-delete caution, undo and redo, the cross hairs), bound to their actions,
// and the grid's editing gestures in front of the grid view.
class EditingMenu final : public QObject {
    Q_OBJECT
public:
    EditingMenu(MenuHost& host, const MenuParts& parts);

private:
    void editDefaults(std::uint16_t kind);
    void undoLastEffect();

    MenuHost& m_host;
    Session& m_session;
    EffectOperations& m_editing;
};

} // namespace vxo
