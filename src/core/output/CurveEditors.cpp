/*
 * Backs two curve editors. DimmingCurveDesign holds a 256 x 256 bit matrix of points that starts
 * as the identity diagonal. Clicks select a point and move it within its sequence column, and
 * saving writes the lowest set controller value for each sequence value. RgbDimmingCurveModel
 * names a single-curve file or linear for each colour and writes the set under the data folder's
 * DimmingCurves folder. Both choose files through the file chooser and report file errors through
 * the prompts.
 */
#include "output/CurveEditors.h"

#include "session/Session.h"
#include "support/FileChooser.h"
#include "support/UserPrompts.h"

namespace vxo {

namespace {

// Compares without the leading dot and ignoring case: "Soft.VXODC" matches "vxoDC", while
// ".vxoDCx" fails on length.
bool hasExtension(const std::filesystem::path& file, std::string_view ext) {
    const std::string e = file.extension().string();
    if (e.size() != ext.size() + 1)
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(e[i + 1])) != std::tolower(static_cast<unsigned char>(ext[i])))
            return false;
    return true;
}

// The chosen file's name with the given extension, or nullopt when it has no name part.
std::optional<std::string> nameWithExtension(const std::filesystem::path& chosen, std::string_view ext) {
    const std::string stem = chosen.stem().string();
    // The stem of "." or ".." is the name itself, so those are rejected separately.
    if (stem.empty() || chosen.filename() == "." || chosen.filename() == "..")
        return std::nullopt;
    // Any chosen extension is replaced: "Soft.txt" becomes "Soft.vxoDC".
    return stem + std::string(ext);
}

} // namespace

DimmingCurveDesign::DimmingCurveDesign(const std::filesystem::path& dimmingCurvesFolder, UserPrompts& prompts,
                                       FileChooser& files)
    : m_folder(dimmingCurvesFolder), m_prompts(prompts), m_files(files) {
    // A new design starts as the identity curve, with one point per column on the diagonal.
    for (int i = 0; i < 256; ++i)
        m_flags.set(index(i, i));
}

std::array<std::optional<std::uint8_t>, 256> DimmingCurveDesign::columns() const {
    std::array<std::optional<std::uint8_t>, 256> out;
    // For each sequence value, the scan stops at the lowest controller value with a point; a
    // column with no point stays nullopt.
    for (int s = 0; s < 256; ++s)
        for (int c = 0; c < 256 && !out[static_cast<std::size_t>(s)]; ++c)
            if (point(c, s))
                out[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(c);
    return out;
}

std::optional<CurvePoint> DimmingCurveDesign::cellPoint(int row, int column) {
    // Inner cells are rows and columns 2 to 257. The second coordinate counts up from the bottom:
    // row 257 gives 0 and row 2 gives 255.
    if (row < 2 || row > 257 || column < 2 || column > 257)
        return std::nullopt;
    return CurvePoint{static_cast<std::uint8_t>(column - 2), static_cast<std::uint8_t>(257 - row)};
}

std::string DimmingCurveDesign::cellText(int row, int column) const {
    // Rows 1 and 258 label the columns and columns 1 and 258 label the rows; corners and inner
    // cells have no text.
    const bool scaleRow = row == 1 || row == kGridSize;
    const bool scaleColumn = column == 1 || column == kGridSize;
    if (scaleRow && column >= 2 && column <= 257)
        return std::to_string(column - 2);
    if (scaleColumn && row >= 2 && row <= 257)
        return std::to_string(257 - row);
    return {};
}

DimmingCurveDesign::Look DimmingCurveDesign::look(int row, int column) const {
    const auto p = cellPoint(row, column);
    if (!p)
        return Look::Scale;
    // Selection is shown ahead of the point it sits on.
    if (m_selected && *m_selected == *p)
        return Look::Selected;
    if (point(p->controller, p->sequence))
        return Look::Point;
    // The diagonal shows where the identity would be, once the column's point left it.
    if (p->controller == p->sequence)
        return Look::Reference;
    return Look::Plain;
}

void DimmingCurveDesign::click(int row, int column) {
    const auto p = cellPoint(row, column);
    if (!p)
        return;
    // With nothing selected, only a cell holding a point can be selected.
    if (!m_selected) {
        if (point(p->controller, p->sequence))
            m_selected = p;
        return;
    }
    // Clicks in another sequence column are ignored, so a point only moves within its own column.
    if (p->sequence != m_selected->sequence)
        return;
    if (*p == *m_selected) {
        m_selected.reset();
        return;
    }
    // Moving onto a cell that already holds a point merges the two, leaving that column one point
    // fewer.
    m_flags.reset(index(m_selected->controller, m_selected->sequence));
    m_flags.set(index(p->controller, p->sequence));
    m_selected = p;
}

void DimmingCurveDesign::write() {
    // On failure the name is kept and the message shown.
    if (const auto r = writeCurveFile(m_folder / m_name, columns()); !r)
        m_prompts.message(r.error());
}

void DimmingCurveDesign::saveAs() {
    const auto chosen = m_files.choose({FileRequest::Kind::Save, std::string(kCurveFilter), m_folder});
    if (!chosen)
        return;
    // Only the chosen name is kept; the file is always written in the curves folder, whatever
    // folder the dialog showed.
    const auto name = nameWithExtension(*chosen, ".vxoDC");
    if (!name) {
        m_prompts.message(kFileNameError);
        return;
    }
    m_name = *name;
    write();
}

void DimmingCurveDesign::save() {
    // Before a Save As or a successful load there is no name, and Save does nothing.
    if (!m_name.empty())
        write();
}

void DimmingCurveDesign::load() {
    const auto chosen = m_files.choose({FileRequest::Kind::Open, std::string(kCurveFilter), m_folder});
    if (chosen)
        loadFile(*chosen);
}

bool DimmingCurveDesign::loadFile(const std::filesystem::path& file) {
    if (!hasExtension(file, "vxoDC")) {
        m_prompts.message(kNotACurveChoice);
        return false;
    }
    const auto read = readCurveFile(file);
    if (!read) {
        m_prompts.message(read.error());
        // The matrix is left as it was, but the name is dropped, so Save does nothing until Save
        // As.
        m_name.clear();
        return false;
    }
    // The matrix is cleared only once the file has been read.
    m_flags.reset();
    m_selected.reset();
    std::bitset<256> filled;
    for (const CurvePoint& p : read->points) {
        m_flags.set(index(p.controller, p.sequence));
        filled.set(p.sequence);
    }
    // Columns the file leaves empty get their identity point, so every column keeps at least one
    // point.
    for (int s = 0; s < 256; ++s)
        if (!filled[static_cast<std::size_t>(s)])
            m_flags.set(index(s, s));
    // Only the file name is kept, so later saves go to the curves folder even when the file was
    // loaded from elsewhere.
    m_name = file.filename().string();
    return true;
}

RgbDimmingCurveModel::RgbDimmingCurveModel(const std::filesystem::path& dataFolder, UserPrompts& prompts,
                                           FileChooser& files)
    : m_data(dataFolder), m_prompts(prompts), m_files(files) {}

std::optional<std::filesystem::path> RgbDimmingCurveModel::chooseCurve(FileRequest::Kind kind) {
    const auto chosen = m_files.choose({kind, std::string(kRgbCurveFilter), curvesFolder()});
    if (!chosen)
        return std::nullopt;
    const auto name = nameWithExtension(*chosen, ".vxoRGBDC");
    if (!name) {
        m_prompts.message(kFileNameError);
        return std::nullopt;
    }
    m_name = *name;
    // New and Load both take the name and start from an empty curve; Load then replaces it with
    // what it reads.
    m_curve = RgbCurve{};
    return chosen;
}

void RgbDimmingCurveModel::newCurve() {
    (void)chooseCurve(FileRequest::Kind::Save);
}

void RgbDimmingCurveModel::load() {
    const auto chosen = chooseCurve(FileRequest::Kind::Open);
    if (!chosen)
        return;
    const auto read = readRgbCurveFile(*chosen);
    if (!read) {
        m_prompts.message(read.error());
        return;
    }
    m_curve = *read;
}

void RgbDimmingCurveModel::loadColour(std::size_t colour) {
    if (colour >= 3)
        return;
    // A colour must name a single-curve file. Only its stem is stored, with the extension spelled
    // ".vxoDC", so "Soft.VXODC" is stored as "Soft.vxoDC".
    const auto chosen = m_files.choose({FileRequest::Kind::Open, std::string(kCurveFilter), curvesFolder()});
    if (!chosen)
        return;
    if (!hasExtension(*chosen, "vxoDC")) {
        m_prompts.message(kNotACurveChoice);
        return;
    }
    m_curve.names[colour] = chosen->stem().string() + ".vxoDC";
    m_curve.linear[colour] = false;
}

void RgbDimmingCurveModel::removeColour(std::size_t colour) {
    if (colour >= 3)
        return;
    m_curve.names[colour].clear();
    // A removed colour becomes linear, which CurveCache reads as the identity curve.
    m_curve.linear[colour] = true;
}

void RgbDimmingCurveModel::setLinear(std::size_t colour, bool linear) {
    if (colour < 3)
        m_curve.linear[colour] = linear;
}

void RgbDimmingCurveModel::save() {
    // No name beyond the 9-character extension.
    if (m_name.size() < 10) {
        m_prompts.message(kNothingToSave);
        return;
    }
    if (const auto r = writeRgbCurveFile(curvesFolder() / m_name, m_curve, m_data); !r)
        m_prompts.message(r.error());
}

} // namespace vxo
