#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vxo {

// A per-cell array of keys that is almost all zeros: only the cells that hold a key are kept,
// in cell order. Reads of any cell below size() answer as a dense array would.
class CellKeys {
public:
    struct Entry {
        std::uint32_t cell;
        GuidKey key;
        bool operator==(const Entry&) const = default;
    };

    CellKeys() = default;
    explicit CellKeys(std::uint32_t cells) : m_size(cells) {}

    std::uint32_t size() const { return m_size; }
    // Changes the cell count; keys at or past the new end are dropped.
    void resize(std::uint32_t cells);

    GuidKey at(std::uint32_t cell) const;
    // Stores a key in a cell; 0 empties it. Cells at or past size() are ignored.
    void set(std::uint32_t cell, GuidKey key);
    // Empties every cell of [first, last], bounded by size().
    void clearRange(std::uint32_t first, std::uint32_t last);
    void clear();

    // Number of cells holding a key, and the i-th of them in cell order.
    std::size_t count() const { return m_cells.size(); }
    Entry entry(std::size_t i) const { return {m_cells[i], m_keys[i]}; }
    // The last key at or before the cell / the first key after it.
    std::optional<Entry> atOrBefore(std::uint32_t cell) const;
    std::optional<Entry> after(std::uint32_t cell) const;

    template <typename F> void forEach(F&& f) const {
        for (std::size_t i = 0; i < m_cells.size(); ++i)
            f(m_cells[i], m_keys[i]);
    }

    std::size_t memoryBytes() const {
        return m_cells.capacity() * sizeof(std::uint32_t) + m_keys.capacity() * sizeof(GuidKey);
    }
    void shrinkToFit();

    bool operator==(const CellKeys&) const = default;

private:
    std::size_t lowerBound(std::uint32_t cell) const;

    std::uint32_t m_size = 0;
    std::vector<std::uint32_t> m_cells; // ascending
    std::vector<GuidKey> m_keys;        // parallel to m_cells, never 0
};

} // namespace vxo
