#pragma once

#include "editor/EffectCommands.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vxo {

// What the grid knows when the "Effect Operations" menu opens.
struct EffectMenuContext {
    std::optional<SelectionBox> box;
    bool effectAtClick = false;
    bool rgbRowAtClick = false;
    bool pixelPlaneRowAtClick = false;
    bool triggerRowAtClick = false; // a Trigger channel's row
    bool dragOrPreviewEditing = false;
};

struct EffectMenuItem {
    std::string_view text; // empty = separator
    bool enabled = false;
};

inline constexpr std::string_view kEffectMenuTitle = "Effect Operations";
inline constexpr std::string_view kMenuToolBar = "Display VXO ToolBar";
inline constexpr std::string_view kMenuModify = "Modify This Effect";
inline constexpr std::string_view kMenuChannelColor = "Change RGB Color of 1 or more Channels";
inline constexpr std::string_view kMenuEffectColor = "Change RGB Color of 1 or more Effects";
inline constexpr std::string_view kMenuChaseVertical = "Chase RGB Colors Vertically";
inline constexpr std::string_view kMenuChaseHorizontal = "Chase RGB Colors Horizontally";
inline constexpr std::string_view kMenuRemoveChase = "Remove Applied Chase RGB Colors Horizontally";
inline constexpr std::string_view kMenuGroupAction = "Perform Action on Selected Group";
inline constexpr std::string_view kMenuPixelPanel = "Add Pixel Panel Effect";
inline constexpr std::string_view kMenuFill = "Fill Empty Space with Common Level Effect";
inline constexpr std::string_view kMenuDeleteOne = "Delete This Effect - No Selection Box Required";
inline constexpr std::string_view kMenuCopy = "Copy From Selection Box";
inline constexpr std::string_view kMenuPaste = "Paste From Selection Box";
inline constexpr std::string_view kMenuMirrorVertical = "Flip Vertical Mirror Selection Box";
inline constexpr std::string_view kMenuMirrorHorizontal = "Flip Horizontal Mirror Selection Box";
inline constexpr std::string_view kMenuHome = "Home";
inline constexpr std::string_view kMenuEnd = "End";
inline constexpr std::string_view kMenuTrigger = "Add/Modify Trigger Event";
inline constexpr std::string_view kMenuLabels = "Add Audacity Label Track File";
inline constexpr std::string_view kMenuFastDelete = "Delete Selection - CAUTION - NO CHECKS MADE";

// The menu's items in order, each enabled when what it needs is there. The label import is
// offered on every row: it says itself when the row's channel is no Word channel.
std::vector<EffectMenuItem> effectMenuItems(const EffectMenuContext& context);

// "Select the Group Action to Execute".
inline constexpr std::string_view kGroupActionTitle = "Select the Group Action to Execute";
inline constexpr std::string_view kGroupActionTexts[] = {
    "Clip Right Side Selection Box",
    "Fill to Right Side Selection Box",
    "Clip Left Side Selection Box",
    "Fill to Left Side Selection Box",
    "Delete All Associated with Selection Box",
    "Move Group Click Upper Left",
    "Chase Group - Select Corner",
};

} // namespace vxo
