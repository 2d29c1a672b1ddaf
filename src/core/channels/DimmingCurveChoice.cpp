/*
 * Finds dimming curve files by their extension and offers them in a chooser. curveFiles lists the
 * DimmingCurves home subfolder, keeps the regular files whose extension curveKind recognises, and
 * sorts them. DimmingCurveChooser puts "None" first and then keeps only the files of the channel's
 * kind. ok maps a list index back to its text.
 */
#include "channels/DimmingCurveChoice.h"

#include "channels/DisplayGroups.h"
#include "session/Session.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vxo {

std::optional<CurveKind> curveKind(std::string_view fileName) {
    const auto dot = fileName.find_last_of('.');
    // The extension runs from the last dot, so "a.b.vxoDC" gives ".vxoDC". A name with no dot gets
    // an empty extension, which matches neither kind.
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : fileName.substr(dot);
    if (equalsNoCase(ext, ".vxoDC"))
        return CurveKind::Single;
    if (equalsNoCase(ext, ".vxoRGBDC"))
        return CurveKind::Rgb;
    return std::nullopt;
}

std::vector<std::string> curveFiles(const Session& session) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(session.homeSubfolder("DimmingCurves"), ec)) {
        std::string name = entry.path().filename().string();
        if (curveKind(name) && entry.is_regular_file(ec))
            out.push_back(std::move(name));
    }
    // Directory order means nothing on Linux; users look names up alphabetically.
    std::sort(out.begin(), out.end());
    return out;
}

DimmingCurveChooser::DimmingCurveChooser(Session& session, bool rgb) : m_session(session) {
    // "None" sits at index 0, so ok(0) returns it, and the curve files start at index 1.
    m_choices.emplace_back(kNoCurve);
    const CurveKind wanted = rgb ? CurveKind::Rgb : CurveKind::Single;
    for (std::string& name : curveFiles(session))
        if (curveKind(name) == wanted)
            m_choices.push_back(std::move(name));
}

std::optional<std::string> DimmingCurveChooser::ok(std::optional<std::size_t> selected) {
    if (!selected || *selected >= m_choices.size()) {
        m_session.prompts().message(kNoSelectionMade);
        return std::nullopt;
    }
    return m_choices[*selected];
}

} // namespace vxo
