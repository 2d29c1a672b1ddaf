#pragma once

#include <string_view>
#include <vector>

namespace vxo {

// The main menu as the user sees it. Entries whose command has not been built yet stay
// disabled; an entry never pretends to work.
struct MenuEntry {
    std::string_view text; // empty = separator
};

struct MenuSpec {
    std::string_view title;
    std::vector<MenuEntry> entries;
};

const std::vector<MenuSpec>& mainMenuSpec();

} // namespace vxo
