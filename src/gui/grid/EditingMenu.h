#pragma once

#include "MenuHost.h"

#include <QObject>

namespace vxo {

// The grid's editing entries of the main menu (custom effect groups, pixel planes, the
// fast-delete caution, undo and redo, the cross hairs), bound to their actions, and the grid's
// editing gestures in front of the grid view.
class EditingMenu final : public QObject {
    Q_OBJECT
public:
    EditingMenu(MenuHost& host, const MenuParts& parts);

private:
    void undoLastEffect();

    MenuHost& m_host;
    Session& m_session;
    EffectOperations& m_editing;
};

} // namespace vxo
