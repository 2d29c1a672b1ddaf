#include "model/CellKeys.h"

#include <algorithm>
#include <limits>

namespace vxo {

namespace {

template <typename T> void eraseSpan(std::vector<T>& v, std::size_t first, std::size_t last) {
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(first), v.begin() + static_cast<std::ptrdiff_t>(last));
}

bool byCell(const CellKeys::Entry& e, std::uint32_t cell) {
    return e.cell < cell;
}

} // namespace

std::size_t CellKeys::lowerBound(std::uint32_t cell) const {
    const std::size_t page = cell >> kPageBits;
    if (page >= m_pageEnd.size())
        return count();
    const auto first = m_cellLow.begin() + static_cast<std::ptrdiff_t>(pageBegin(page));
    const auto last = m_cellLow.begin() + static_cast<std::ptrdiff_t>(m_pageEnd[page]);
    const auto low = static_cast<std::uint16_t>(cell);
    return static_cast<std::size_t>(std::lower_bound(first, last, low) - m_cellLow.begin());
}

std::uint32_t CellKeys::cellAt(std::size_t i) const {
    // Pages are few (one per 27 minutes of 25 ms cells), so this is a short search.
    const auto page = static_cast<std::uint32_t>(
        std::upper_bound(m_pageEnd.begin(), m_pageEnd.end(), static_cast<std::uint32_t>(i)) - m_pageEnd.begin());
    return page << kPageBits | m_cellLow[i];
}

GuidKey CellKeys::wholeKey(std::uint32_t cell) const {
    const auto it = std::lower_bound(m_wholeKeys.begin(), m_wholeKeys.end(), cell, byCell);
    return it != m_wholeKeys.end() && it->cell == cell ? it->key : 0;
}

void CellKeys::dropWholeKeys(std::uint32_t first, std::uint32_t last) {
    const auto b = std::lower_bound(m_wholeKeys.begin(), m_wholeKeys.end(), first, byCell);
    const auto e = std::upper_bound(m_wholeKeys.begin(), m_wholeKeys.end(), last,
                                    [](std::uint32_t cell, const Entry& en) { return cell < en.cell; });
    m_wholeKeys.erase(b, e);
}

void CellKeys::storeKey(std::size_t i, std::uint32_t cell, GuidKey key) {
    const auto high = static_cast<std::uint32_t>(key >> 32);
    m_keyLow[i] = static_cast<std::uint32_t>(key);
    // Newer high halves sit at the back, and neighbouring edits share them.
    for (std::size_t h = m_highs.size(); h-- > 0;)
        if (m_highs[h] == high) {
            m_keyHigh[i] = static_cast<std::uint8_t>(h);
            return;
        }
    if (m_highs.size() < kWholeKey) {
        m_keyHigh[i] = static_cast<std::uint8_t>(m_highs.size());
        m_highs.push_back(high);
        return;
    }
    m_keyHigh[i] = kWholeKey;
    const auto it = std::lower_bound(m_wholeKeys.begin(), m_wholeKeys.end(), cell, byCell);
    m_wholeKeys.insert(it, Entry{cell, key});
}

void CellKeys::insertAt(std::size_t i, std::uint32_t cell, GuidKey key) {
    const auto at = static_cast<std::ptrdiff_t>(i);
    m_cellLow.insert(m_cellLow.begin() + at, static_cast<std::uint16_t>(cell));
    m_keyLow.insert(m_keyLow.begin() + at, 0);
    m_keyHigh.insert(m_keyHigh.begin() + at, 0);
    for (std::size_t page = cell >> kPageBits; page < m_pageEnd.size(); ++page)
        ++m_pageEnd[page];
    storeKey(i, cell, key);
}

void CellKeys::eraseRange(std::size_t first, std::size_t last) {
    if (first >= last)
        return;
    if (!m_wholeKeys.empty())
        dropWholeKeys(cellAt(first), cellAt(last - 1));
    eraseSpan(m_cellLow, first, last);
    eraseSpan(m_keyLow, first, last);
    eraseSpan(m_keyHigh, first, last);
    const std::size_t erased = last - first;
    for (std::uint32_t& end : m_pageEnd)
        if (end > first)
            end -= static_cast<std::uint32_t>(std::min<std::size_t>(end - first, erased));
}

void CellKeys::resize(std::uint32_t cells) {
    m_size = cells;
    eraseRange(lowerBound(cells), count());
    const std::size_t pages = (std::size_t{cells} + (std::size_t{1} << kPageBits) - 1) >> kPageBits;
    m_pageEnd.resize(pages, static_cast<std::uint32_t>(count()));
}

GuidKey CellKeys::at(std::uint32_t cell) const {
    const std::size_t i = lowerBound(cell);
    return i < count() && cellAt(i) == cell ? keyAt(i) : 0;
}

void CellKeys::set(std::uint32_t cell, GuidKey key) {
    if (cell >= m_size)
        return;
    // Loads and most edits append in cell order: no search for those.
    const bool last = count() == 0 || cell > cellAt(count() - 1);
    const std::size_t i = last ? count() : lowerBound(cell);
    const bool present = i < count() && cellAt(i) == cell;
    if (key == 0) {
        if (present)
            eraseRange(i, i + 1);
    } else if (present) {
        if (m_keyHigh[i] == kWholeKey)
            dropWholeKeys(cell, cell);
        storeKey(i, cell, key);
    } else {
        insertAt(i, cell, key);
    }
}

void CellKeys::clearRange(std::uint32_t first, std::uint32_t last) {
    if (m_size == 0 || first > last || first >= m_size)
        return;
    last = std::min(last, m_size - 1);
    eraseRange(lowerBound(first), lowerBound(last + 1));
}

void CellKeys::clear() {
    m_cellLow.clear();
    m_keyLow.clear();
    m_keyHigh.clear();
    m_highs.clear();
    m_wholeKeys.clear();
    std::fill(m_pageEnd.begin(), m_pageEnd.end(), 0);
}

void CellKeys::reserve(std::size_t entries) {
    m_cellLow.reserve(entries);
    m_keyLow.reserve(entries);
    m_keyHigh.reserve(entries);
}

std::optional<CellKeys::Entry> CellKeys::atOrBefore(std::uint32_t cell) const {
    const std::size_t next = cell == std::numeric_limits<std::uint32_t>::max() ? count() : lowerBound(cell + 1);
    if (next == 0)
        return std::nullopt;
    return entry(next - 1);
}

std::optional<CellKeys::Entry> CellKeys::after(std::uint32_t cell) const {
    const std::size_t next = cell == std::numeric_limits<std::uint32_t>::max() ? count() : lowerBound(cell + 1);
    if (next == count())
        return std::nullopt;
    return entry(next);
}

std::size_t CellKeys::memoryBytes() const {
    return m_cellLow.capacity() * sizeof(std::uint16_t) + m_pageEnd.capacity() * sizeof(std::uint32_t) +
           m_keyLow.capacity() * sizeof(std::uint32_t) + m_keyHigh.capacity() +
           m_highs.capacity() * sizeof(std::uint32_t) + m_wholeKeys.capacity() * sizeof(Entry);
}

void CellKeys::shrinkToFit() {
    m_cellLow.shrink_to_fit();
    m_pageEnd.shrink_to_fit();
    m_keyLow.shrink_to_fit();
    m_keyHigh.shrink_to_fit();
    m_highs.shrink_to_fit();
    m_wholeKeys.shrink_to_fit();
}

bool CellKeys::operator==(const CellKeys& other) const {
    // Cells are stored one way only; keys may sit under different high-half indexes.
    if (m_size != other.m_size || m_cellLow != other.m_cellLow || m_pageEnd != other.m_pageEnd)
        return false;
    for (std::size_t i = 0; i < count(); ++i)
        if (keyAt(i) != other.keyAt(i))
            return false;
    return true;
}

} // namespace vxo
