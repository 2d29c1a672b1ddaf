/*
 * Builds the "Effect Operations" menu as a fixed list of labels, each enabled or disabled from
 * what the grid reported at the click: whether a selection box exists, how tall it is, the kind of
 * row clicked, and whether a drag or preview edit is running.
 */
#include "editor/EffectMenu.h"

namespace vxo {

std::vector<EffectMenuItem> effectMenuItems(const EffectMenuContext& c) {
    const bool box = c.box.has_value();
    // Vertical chase needs a box at least three rows tall. A two-row box leaves it disabled while
    // horizontal chase stays enabled.
    const bool tall = box && c.box->rows() >= 3;
    return {
        {kMenuToolBar, true},
        {kMenuModify, c.effectAtClick},
        {kMenuChannelColor, c.rgbRowAtClick},
        {kMenuEffectColor, box},
        {kMenuChaseVertical, tall},
        {kMenuChaseHorizontal, box},
        {kMenuRemoveChase, box},
        {kMenuGroupAction, box},
        {kMenuPixelPanel, c.pixelPlaneRowAtClick},
        {kMenuFill, box},
        {kMenuDeleteOne, c.effectAtClick && !box && !c.dragOrPreviewEditing},
        {kMenuCopy, box},
        {kMenuPaste, box},
        {kMenuMirrorVertical, box},
        {kMenuMirrorHorizontal, box},
        {kMenuHome, true},
        {kMenuEnd, true},
        {kMenuTrigger, c.triggerRowAtClick},
        {kMenuLabels, !c.dragOrPreviewEditing},
        {kMenuFastDelete, box},
    };
}

} // namespace vxo
