#pragma once

#include "editor/GridCells.h"
#include "model/GuidKey.h"

#include <QBrush>
#include <QLine>
#include <QRect>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace vxo {

class EffectStore;
class GridGeometry;
class Session;
struct GridRows;

// Paints the grid's rows and effects from the channels' level and colour arrays into any
// paint device (the view's cache, or an image in the benchmark).
class GridPainter {
public:
    explicit GridPainter(EffectStore& store) : m_looks(store) {}

    // An effect key found in a row but missing from the store: the view reports and clears it.
    struct Missing {
        GuidKey channel = 0;
        std::uint32_t cell = 0;
    };

    void paint(QPainter& p, const Session& session, const GridRows& rows, const GridGeometry& view);
    // Effects were added, changed or removed: read them again at the next paint.
    void effectsChanged() { m_looks.clear(); }
    std::vector<Missing> takeMissing() { return std::exchange(m_missing, {}); }

private:
    void paintRow(QPainter& p, const RawChan& c, const GridGeometry& view, int y);
    const QBrush& dottedBrush(std::uint32_t bgr);

    EffectLooks m_looks;
    std::vector<RowEffect> m_effects;
    std::vector<std::uint32_t> m_missingCells;
    std::vector<Missing> m_missing;
    std::vector<QLine> m_gridLines;
    std::vector<QRect> m_outlines;
    std::unordered_map<std::uint32_t, QBrush> m_dotted;
};

} // namespace vxo
