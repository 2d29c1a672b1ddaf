#pragma once

#include "output/DimmingCurves.h"
#include "support/FileChooser.h"

#include <bitset>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

class FileChooser;
class UserPrompts;

inline constexpr std::string_view kCurveDesignTitle =
    "Dimming Curve Design      Sequence Values on Horizontal scale  --- Value sent to Controller  on "
    "Vertical scale";
inline constexpr std::string_view kRgbCurveTitle = "RGB Dimming Curve";
inline constexpr std::string_view kCurveFilter = "VXO Dimming Curve Files (*.vxoDC)";
inline constexpr std::string_view kRgbCurveFilter = "VXO RGB Dimming Curve Files (*.vxoRGBDC)";
inline constexpr std::string_view kNotACurveChoice = "FILE Selected is not an VXO Dimming Curve file";
inline constexpr std::string_view kNothingToSave = "Nothing to Save";

// "Dimming Curve Design": a 256 x 256 matrix of points, [controller][sequence], shown in a
// 258 x 258 grid whose outer rows and columns carry the scales. Nothing is written until
// "Save AS" or "Save".
class DimmingCurveDesign {
public:
    static constexpr int kGridSize = 258;
    enum class Look { Plain, Point, Reference, Selected, Scale };

    DimmingCurveDesign(const std::filesystem::path& dimmingCurvesFolder, UserPrompts& prompts,
                       FileChooser& files);

    bool point(int controller, int sequence) const { return m_flags[index(controller, sequence)]; }
    // The points' controller values per sequence value: the lowest where a column has several.
    std::array<std::optional<std::uint8_t>, 256> columns() const;

    // Grid cells are 1-based rows and columns; the scale rows and columns answer with their
    // texts, the inner cells with their look.
    static std::optional<CurvePoint> cellPoint(int row, int column);
    std::string cellText(int row, int column) const;
    Look look(int row, int column) const;

    // A click on a grid cell: selects a point, moves the selected point within its column,
    // deselects it with a second click; everything else does nothing.
    void click(int row, int column);
    std::optional<CurvePoint> selected() const { return m_selected; }

    const std::string& name() const { return m_name; }
    void saveAs();
    void save();
    void load();
    // Load a given file (what "Load" does after its dialog).
    bool loadFile(const std::filesystem::path& file);

private:
    static std::size_t index(int controller, int sequence) {
        return static_cast<std::size_t>(controller) * 256 + static_cast<std::size_t>(sequence);
    }
    void write();

    std::filesystem::path m_folder;
    UserPrompts& m_prompts;
    FileChooser& m_files;
    std::bitset<256 * 256> m_flags;
    std::optional<CurvePoint> m_selected;
    std::string m_name;
};

// "RGB Dimming Curve": names one single curve (or linear) per colour.
class RgbDimmingCurveModel {
public:
    RgbDimmingCurveModel(const std::filesystem::path& dataFolder, UserPrompts& prompts, FileChooser& files);

    const std::string& name() const { return m_name; }
    const RgbCurve& curve() const { return m_curve; }

    void newCurve();      // "New"
    void load();          // "Load" at the top
    void loadColour(std::size_t colour);   // a colour's "Load"
    void removeColour(std::size_t colour); // a colour's "Remove"
    void setLinear(std::size_t colour, bool linear);
    void save();          // "Save"; the dialog stays open

private:
    std::filesystem::path curvesFolder() const { return m_data / "DimmingCurves"; }
    // The file chosen for New or Load, its name taken and the curve emptied; nullopt when
    // nothing usable was chosen.
    std::optional<std::filesystem::path> chooseCurve(FileRequest::Kind kind);

    std::filesystem::path m_data;
    UserPrompts& m_prompts;
    FileChooser& m_files;
    std::string m_name;
    RgbCurve m_curve;
};

} // namespace vxo
