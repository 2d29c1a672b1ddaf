#include "model/CellKeys.h"

#include <algorithm>

namespace vxo {

std::size_t CellKeys::lowerBound(std::uint32_t cell) const {
    return static_cast<std::size_t>(std::lower_bound(m_cells.begin(), m_cells.end(), cell) - m_cells.begin());
}

void CellKeys::resize(std::uint32_t cells) {
    m_size = cells;
    const std::size_t keep = lowerBound(cells);
    m_cells.resize(keep);
    m_keys.resize(keep);
}

GuidKey CellKeys::at(std::uint32_t cell) const {
    const std::size_t i = lowerBound(cell);
    return i < m_cells.size() && m_cells[i] == cell ? m_keys[i] : 0;
}

void CellKeys::set(std::uint32_t cell, GuidKey key) {
    if (cell >= m_size)
        return;
    // Loads and most edits append in cell order; keep that path O(1).
    if (m_cells.empty() || cell > m_cells.back()) {
        if (key != 0) {
            m_cells.push_back(cell);
            m_keys.push_back(key);
        }
        return;
    }
    const std::size_t i = lowerBound(cell);
    const bool present = i < m_cells.size() && m_cells[i] == cell;
    if (key == 0) {
        if (present) {
            m_cells.erase(m_cells.begin() + static_cast<std::ptrdiff_t>(i));
            m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
        }
    } else if (present) {
        m_keys[i] = key;
    } else {
        m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(i), cell);
        m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(i), key);
    }
}

void CellKeys::clearRange(std::uint32_t first, std::uint32_t last) {
    if (m_size == 0 || first > last || first >= m_size)
        return;
    last = std::min(last, m_size - 1);
    const auto b = static_cast<std::ptrdiff_t>(lowerBound(first));
    const auto e =
        static_cast<std::ptrdiff_t>(std::upper_bound(m_cells.begin(), m_cells.end(), last) - m_cells.begin());
    m_cells.erase(m_cells.begin() + b, m_cells.begin() + e);
    m_keys.erase(m_keys.begin() + b, m_keys.begin() + e);
}

void CellKeys::clear() {
    m_cells.clear();
    m_keys.clear();
}

std::optional<CellKeys::Entry> CellKeys::atOrBefore(std::uint32_t cell) const {
    const auto it = std::upper_bound(m_cells.begin(), m_cells.end(), cell);
    if (it == m_cells.begin())
        return std::nullopt;
    const auto i = static_cast<std::size_t>(it - m_cells.begin()) - 1;
    return Entry{m_cells[i], m_keys[i]};
}

std::optional<CellKeys::Entry> CellKeys::after(std::uint32_t cell) const {
    const auto it = std::upper_bound(m_cells.begin(), m_cells.end(), cell);
    if (it == m_cells.end())
        return std::nullopt;
    const auto i = static_cast<std::size_t>(it - m_cells.begin());
    return Entry{m_cells[i], m_keys[i]};
}

void CellKeys::shrinkToFit() {
    m_cells.shrink_to_fit();
    m_keys.shrink_to_fit();
}

} // namespace vxo
