#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class UserPrompts;

inline constexpr std::string_view kLibraryWindowTitle = "VXO Library";
inline constexpr std::string_view kLibraryNoSelection = "No Selection Made";
inline constexpr std::string_view kGroupResolutionMismatch =
    "The Resolution associated with the Effect Group is Not the same as your Sequence\r\n\r\n"
    "There is not Conversion Available at this time";

// The *.vxoLIB files of the folder, in the order the folder listing gives them.
std::vector<std::string> libraryFiles(const std::filesystem::path& folder);

// One row of the browser.
struct LibraryRow {
    enum class Kind { Library = 0, Layout = 1, EffectGroup = 2 };
    Kind kind = Kind::Library;
    // The visible columns; a library row spreads its description over all four.
    std::string description;
    std::string resolutionText;
    std::string channelsText;
    std::string lengthText;
    // Unseen: the library's file name, the element's key, a group's rows and resolution.
    std::string fileName;
    GuidKey key = 0;
    std::uint32_t channels = 0;
    std::uint32_t length = 0;
    std::uint16_t resolution = 0;
};

// "25 msec" for 0 or 1, "50 msec" for 2, "100 msec" otherwise.
std::string resolutionText(std::uint16_t resolution);

// The rows of one library: its own row, then its layouts, then its effect groups; elements
// whose key is 0 or missing are left out. A file that does not parse gives the parser's code
// and no rows.
struct LibraryListing {
    std::vector<LibraryRow> rows;
    int parseError = 0;
};
LibraryListing listLibrary(const std::filesystem::path& file);

// Every library of the folder; a file that does not parse is told with its code and skipped.
std::vector<LibraryRow> browseLibraries(const std::filesystem::path& folder, UserPrompts& prompts);

// The browser "VXO Library": what it lists and what a click and OK do in each of its modes.
class LibraryBrowserModel {
public:
    enum class Mode { View = 0, Layout = 1, EffectGroup = 2 };
    struct Choice {
        GuidKey key = 0;
        std::string fileName;
        std::uint32_t channels = 0;
        std::uint16_t resolution = 0;
    };

    LibraryBrowserModel(const std::filesystem::path& folder, Mode mode, std::uint16_t sequenceResolution,
                        UserPrompts& prompts);

    Mode mode() const { return m_mode; }
    const std::vector<LibraryRow>& rows() const { return m_rows; }
    // The highlighted row; only rows of the mode's kind are ever highlighted.
    std::optional<std::size_t> highlighted() const { return m_highlighted; }
    // A click on a row: true when it became the choice.
    bool click(std::size_t row);
    // OK: true when the window closes with the choice; otherwise the refusal was shown.
    bool ok();
    const std::optional<Choice>& choice() const { return m_choice; }

private:
    Mode m_mode;
    std::uint16_t m_resolution;
    UserPrompts& m_prompts;
    std::vector<LibraryRow> m_rows;
    std::optional<std::size_t> m_highlighted;
    std::optional<Choice> m_choice;
};

} // namespace vxo
