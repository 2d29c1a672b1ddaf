#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vxo {

// A per-cell array of keys that is almost all zeros: only the cells that hold a key are kept,
// in cell order. Reads of any cell below size() answer as a dense array would.
//
// Big sequences hold millions of these, so an entry takes 7 bytes rather than 12:
// - a cell is kept as its low 16 bits, the entries grouped by pages of 65,536 cells;
// - a key is kept as its low 32 bits and a one-byte index into the channel's list of high
//   halves. Keys hold the day and time they were made, so the effects of one channel share a
//   few high halves; past 255 of them, a key is kept whole on the side.
class CellKeys {
public:
    struct Entry {
        std::uint32_t cell;
        GuidKey key;
        bool operator==(const Entry&) const = default;
    };

    CellKeys() = default;
    explicit CellKeys(std::uint32_t cells) { resize(cells); }

    std::uint32_t size() const { return m_size; }
    // Changes the cell count; keys at or past the new end are dropped.
    void resize(std::uint32_t cells);

    GuidKey at(std::uint32_t cell) const;
    // Stores a key in a cell; 0 empties it. Cells at or past size() are ignored.
    void set(std::uint32_t cell, GuidKey key);
    // Empties every cell of [first, last], bounded by size().
    void clearRange(std::uint32_t first, std::uint32_t last);
    void clear();
    // Room for this many keys, for a reader that knows the count beforehand.
    void reserve(std::size_t entries);

    // Number of cells holding a key, and the i-th of them in cell order.
    std::size_t count() const { return m_cellLow.size(); }
    Entry entry(std::size_t i) const { return {cellAt(i), keyAt(i)}; }
    // The last key at or before the cell / the first key after it.
    std::optional<Entry> atOrBefore(std::uint32_t cell) const;
    std::optional<Entry> after(std::uint32_t cell) const;

    template <typename F> void forEach(F&& f) const {
        std::size_t i = 0;
        for (std::size_t page = 0; page < m_pageEnd.size(); ++page) {
            const auto base = static_cast<std::uint32_t>(page << kPageBits);
            for (const std::size_t end = m_pageEnd[page]; i < end; ++i)
                f(base | m_cellLow[i], keyAt(i));
        }
    }

    std::size_t memoryBytes() const;
    void shrinkToFit();

    bool operator==(const CellKeys& other) const;

private:
    static constexpr unsigned kPageBits = 16;
    static constexpr std::uint8_t kWholeKey = 0xFF;

    // The first entry whose cell is at or past the given one.
    std::size_t lowerBound(std::uint32_t cell) const;
    std::size_t pageBegin(std::size_t page) const { return page == 0 ? 0 : m_pageEnd[page - 1]; }
    std::uint32_t cellAt(std::size_t i) const;
    GuidKey keyAt(std::size_t i) const {
        const std::uint8_t high = m_keyHigh[i];
        return high != kWholeKey ? GuidKey{m_highs[high]} << 32 | m_keyLow[i] : wholeKey(cellAt(i));
    }
    GuidKey wholeKey(std::uint32_t cell) const;
    void storeKey(std::size_t i, std::uint32_t cell, GuidKey key);
    void dropWholeKeys(std::uint32_t first, std::uint32_t last);
    void insertAt(std::size_t i, std::uint32_t cell, GuidKey key);
    void eraseRange(std::size_t first, std::size_t last);

    std::uint32_t m_size = 0;
    std::vector<std::uint16_t> m_cellLow;  // ascending within each page
    std::vector<std::uint32_t> m_pageEnd;  // one past the last entry of each page; covers size()
    std::vector<std::uint32_t> m_keyLow;   // parallel to m_cellLow
    std::vector<std::uint8_t> m_keyHigh;   // index into m_highs, or kWholeKey
    std::vector<std::uint32_t> m_highs;    // distinct high halves, at most 255
    std::vector<Entry> m_wholeKeys;        // by cell: keys whose high half found no place
};

} // namespace vxo
