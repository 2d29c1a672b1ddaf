#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;

inline constexpr std::string_view kDimmingCurvesTitle = "Dimming Curves";
inline constexpr std::string_view kNoCurve = "None";

enum class CurveKind { Single, Rgb };

// The kind a file name's extension gives (".vxoDC" or ".vxoRGBDC", without case); nullopt
// for any other file.
std::optional<CurveKind> curveKind(std::string_view fileName);

// The names of the curve files in the home folder's DimmingCurves folder, by name.
std::vector<std::string> curveFiles(const Session& session);

// "Dimming Curves": picks a channel's curve from "None" and the curve files of the
// channel's kind (RGB curves for RGB channels).
class DimmingCurveChooser {
public:
    DimmingCurveChooser(Session& session, bool rgb);

    const std::vector<std::string>& choices() const { return m_choices; }
    // OK: the chosen text, or nullopt after "No Selection Made".
    std::optional<std::string> ok(std::optional<std::size_t> selected);

private:
    Session& m_session;
    std::vector<std::string> m_choices;
};

} // namespace vxo
