/*
 * Connects the add window to library files. The two add functions build an element and hand it to
 * the merge helpers, and LibraryAddModel holds the window's library list, the chosen element kind
 * and the information lines for a selection box. check accepts nothing until an element kind has
 * been chosen.
 */
#include "library/LibraryAdd.h"

#include "library/LibraryCatalog.h"
#include "library/LibraryFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <cstdio>

namespace vxo {

bool addLayoutToLibrary(const Session& session, const std::filesystem::path& library,
                        std::string_view description, GuidKey key, const std::filesystem::path& workingFolder,
                        Progress& progress, UserPrompts& prompts) {
    // The layout is first written whole into a working file in workingFolder, and only that
    // finished text is merged into the library.
    return addLayoutThroughWorkingFile(
        library, workingFolder,
        [&](LibraryWriter& w) { writeLayoutElement(w, session, description, key, progress); }, prompts);
}

bool addEffectGroupToLibrary(const Session& session, EffectStore& store, const std::filesystem::path& library,
                             const EffectGroupBox& box, std::string_view description, GuidKey key,
                             UserPrompts& prompts) {
    // The records are read before the library is opened, so a store that cannot be read
    // leaves no half-written group behind.
    const auto group = collectEffectGroup(session, store, box, description, key);
    if (!group) {
        prompts.message(kXmlSaveError);
        return false;
    }
    // The writer lambda only formats the data read above, so no store access happens while the
    // library copy is open.
    return mergeIntoLibrary(
        library, kEffectGroupsSection, [&](LibraryWriter& w) { writeEffectGroupElement(w, *group); },
        prompts);
}

LibraryAddModel::LibraryAddModel(const std::filesystem::path& folder, std::optional<EffectGroupBox> box,
                                 std::uint16_t resolution)
    : m_libraries(libraryFiles(folder)), m_box(std::move(box)), m_resolution(resolution) {}

void LibraryAddModel::chooseEffectGroup() {
    if (!m_box)
        return;
    m_element = Element::EffectGroup;
    // Cleared so that choosing the group again rebuilds the lines instead of stacking them.
    m_information.clear();
    // Box cells are inclusive: firstCell 10 and lastCell 19 give 10 cells. The seconds are cells ×
    // resolution × 25 ms, so at resolution 2 that is 0.500 secs.
    const std::uint32_t cells = m_box->lastCell - m_box->firstCell + 1;
    char line[160];
    std::snprintf(line, sizeof line, "Element Contains %zu Channels and is %u units in length - %.3f secs",
                  m_box->rows.size(), cells, cells * static_cast<double>(m_resolution) * 0.025);
    m_information.emplace_back(line);
    const std::vector<BoxRowSummary> rows = summariseBox(*m_box);
    // Channel numbers start at 1, and a non-RGB row prints an empty string where "RGB" would
    // stand.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::snprintf(line, sizeof line, "Chan %zu %s - %zu Basic Effects", i + 1, rows[i].rgb ? "RGB" : "",
                      rows[i].effects);
        m_information.emplace_back(line);
    }
}

std::optional<std::string_view> LibraryAddModel::check(std::string_view description,
                                                       std::optional<std::size_t> library) const {
    if (m_element == Element::None)
        return kChooseElementType;
    // A description of two characters or fewer counts as missing.
    if (description.size() <= 2)
        return kDescriptionMissing;
    // An index past the end of the listed files counts the same as no selection.
    if (!library || *library >= m_libraries.size())
        return kNoLibrarySelected;
    return std::nullopt;
}

} // namespace vxo
