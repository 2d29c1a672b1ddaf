/*
 * Lists the library files of a folder and reads each with pugixml into browser rows: one for the
 * file, one per layout and one per effect group. browseLibraries joins the rows of every file and
 * reports and skips files that fail to parse. LibraryBrowserModel holds those rows with a mode and
 * accepts clicks only on rows of that mode's kind. On OK it requires a choice and, for effect
 * groups, a resolution equal to the sequence's.
 */
#include "library/LibraryCatalog.h"

#include "library/LibraryFile.h"
#include "library/LibraryNumbers.h"
#include "support/UserPrompts.h"

#include <pugixml.hpp>

#include <cstdio>

namespace vxo {

using library::numberOr0;

std::vector<std::string> libraryFiles(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads mean a missing or unreadable folder ends the loop and returns what
    // was gathered instead of throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& p = it->path();
        if (p.extension() == kLibraryExtension && it->is_regular_file(ec))
            out.push_back(p.filename().string());
    }
    return out;
}

std::string resolutionText(std::uint16_t resolution) {
    // Resolution 0 is shown like 1.
    if (resolution <= 1)
        return "25 msec";
    if (resolution == 2)
        return "50 msec";
    return "100 msec";
}

namespace {

// A '~' in a description stands for a line break.
std::string shownDescription(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '~')
            c = '\n';
    return out;
}

} // namespace

LibraryListing listLibrary(const std::filesystem::path& file) {
    LibraryListing out;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    if (!parsed) {
        // No rows at all are returned, not even the library's own row, so browseLibraries shows
        // nothing for this file.
        out.parseError = static_cast<int>(parsed.status);
        return out;
    }
    const std::string name = file.filename().string();
    LibraryRow lib;
    lib.kind = LibraryRow::Kind::Library;
    lib.description = "Library - " + name;
    lib.fileName = name;
    out.rows.push_back(lib);

    // If the root or a section is absent, pugixml gives empty nodes, the loops below run zero
    // times, and only the library row remains.
    const pugi::xml_node root = doc.child(kLibraryRoot.data());
    for (pugi::xml_node e : root.child(kLayoutsSection.data()).children("LayoutElement")) {
        const GuidKey key = numberOr0<GuidKey>(e.child_value("GUID"));
        // Elements whose GUID reads as 0 are skipped, so they can never be chosen in the browser.
        if (key == 0)
            continue;
        LibraryRow r;
        r.kind = LibraryRow::Kind::Layout;
        r.description = "Layout " + shownDescription(e.child_value("Description"));
        r.fileName = name;
        r.key = key;
        out.rows.push_back(std::move(r));
    }
    for (pugi::xml_node e : root.child(kEffectGroupsSection.data()).children("EGroup")) {
        const GuidKey key = numberOr0<GuidKey>(e.child_value("GUID"));
        if (key == 0)
            continue;
        LibraryRow r;
        r.kind = LibraryRow::Kind::EffectGroup;
        r.description = shownDescription(e.child_value("Description"));
        r.fileName = name;
        r.key = key;
        r.resolution = library::clampedUnsigned<std::uint16_t>(e.child_value("Resolution"));
        r.channels = library::clampedUnsigned<std::uint32_t>(e.child_value("NumChannels"));
        r.length = library::clampedUnsigned<std::uint32_t>(e.child_value("Length"));
        r.resolutionText = resolutionText(r.resolution);
        r.channelsText = std::to_string(r.channels);
        char len[96];
        // The seconds are tics × resolution × 25 ms: 40 tics at resolution 2 give "40 Tics or
        // 2.000 Seconds".
        std::snprintf(len, sizeof len, "%u Tics or %.3f Seconds", r.length,
                      static_cast<double>(r.length) * r.resolution * 0.025);
        r.lengthText = len;
        out.rows.push_back(std::move(r));
    }
    return out;
}

std::vector<LibraryRow> browseLibraries(const std::filesystem::path& folder, UserPrompts& prompts) {
    std::vector<LibraryRow> rows;
    for (const std::string& name : libraryFiles(folder)) {
        LibraryListing l = listLibrary(folder / name);
        if (l.parseError != 0) {
            // The number shown is pugixml's parse status code, stored by listLibrary.
            prompts.message("Error " + std::to_string(l.parseError) + " Parsing Library File " + name);
            continue;
        }
        for (LibraryRow& r : l.rows)
            rows.push_back(std::move(r));
    }
    return rows;
}

LibraryBrowserModel::LibraryBrowserModel(const std::filesystem::path& folder, Mode mode,
                                         std::uint16_t sequenceResolution, UserPrompts& prompts)
    : m_mode(mode), m_resolution(sequenceResolution), m_prompts(prompts),
      m_rows(browseLibraries(folder, prompts)) {}

bool LibraryBrowserModel::click(std::size_t row) {
    // In View mode nothing is ever highlighted or chosen.
    if (m_mode == Mode::View || row >= m_rows.size())
        return false;
    const LibraryRow& r = m_rows[row];
    const bool fits = (m_mode == Mode::Layout && r.kind == LibraryRow::Kind::Layout) ||
                      (m_mode == Mode::EffectGroup && r.kind == LibraryRow::Kind::EffectGroup);
    // A click on a row of another kind leaves the earlier highlight and choice as they were.
    if (!fits)
        return false;
    m_highlighted = row;
    // The choice copies the fields the caller needs, so it does not refer back into m_rows.
    m_choice = Choice{r.key, r.fileName, r.channels, r.resolution};
    return true;
}

bool LibraryBrowserModel::ok() {
    if (m_mode == Mode::View)
        return true; // nothing to choose: OK only closes
    if (!m_choice) {
        m_prompts.message(kLibraryNoSelection);
        return false;
    }
    // Only effect groups are compared, because layout rows carry no resolution (it stays 0).
    if (m_mode == Mode::EffectGroup && m_choice->resolution != m_resolution) {
        m_prompts.message(kGroupResolutionMismatch);
        return false;
    }
    return true;
}

} // namespace vxo
