/*
 * Collects how one playback's timed cells went out, written by the output thread and read from any
 * thread. cellSent counts each send, repeat and skipped cell against the cell before it. frameLeft
 * files each frame's lateness into a fixed-width histogram, a running maximum and a per-cell worst
 * slot. stats turns counters and histogram into counts and percentiles, and lateness gives the
 * per-cell plot. reset starts a new playback by clearing everything and bumping the generation.
 */
#include "output/TimingTelemetry.h"

#include <algorithm>
#include <cstdio>

namespace vxo {

std::string TimingStats::json() const {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"cellsSent\":%llu,\"cellsMissed\":%llu,\"cellsDuplicated\":%llu,\"lateMs\":{\"p50\":%.2f,"
                  "\"p99\":%.2f,\"max\":%.2f}}",
                  static_cast<unsigned long long>(cellsSent), static_cast<unsigned long long>(cellsMissed),
                  static_cast<unsigned long long>(cellsDuplicated), p50Ms, p99Ms, maxMs);
    return text;
}

TimingTelemetry::TimingTelemetry()
    : m_bins(new std::atomic<std::uint32_t>[kBins]), m_cellWorstUs(new std::atomic<std::int32_t>[kPlotCells]) {
    // reset sets every bin to 0 and every cell slot to -1, the marks for nothing counted and
    // nothing sent.
    reset();
}

void TimingTelemetry::reset() {
    for (std::uint32_t i = 0; i < kBins; ++i)
        m_bins[i].store(0, std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < kPlotCells; ++i)
        m_cellWorstUs[i].store(-1, std::memory_order_relaxed);
    m_sent.store(0, std::memory_order_relaxed);
    m_missed.store(0, std::memory_order_relaxed);
    m_duplicated.store(0, std::memory_order_relaxed);
    m_frames.store(0, std::memory_order_relaxed);
    m_maxUs.store(0, std::memory_order_relaxed);
    m_highestCell.store(-1, std::memory_order_relaxed);
    // The clearing stores come before this release increment, so a reader that acquires the new
    // generation also sees them.
    m_generation.fetch_add(1, std::memory_order_release);
}

void TimingTelemetry::cellSent(std::uint32_t cell, std::int64_t lastCell) {
    m_sent.fetch_add(1, std::memory_order_relaxed);
    // Judged against the previous cell: the same cell again is a duplicate, and a jump forward
    // counts the cells skipped (last 4, now 7: cells 5 and 6 missed). A step back counts as
    // neither.
    if (lastCell >= 0 && cell == lastCell)
        m_duplicated.fetch_add(1, std::memory_order_relaxed);
    else if (lastCell >= 0 && cell > lastCell + 1)
        m_missed.fetch_add(cell - static_cast<std::uint64_t>(lastCell) - 1, std::memory_order_relaxed);
    if (static_cast<std::int64_t>(cell) > m_highestCell.load(std::memory_order_relaxed))
        m_highestCell.store(cell, std::memory_order_relaxed);
}

void TimingTelemetry::frameLeft(std::uint32_t cell, std::int64_t lateNs) {
    // A frame a little before its boundary (a cell is due a sixth early) counts as on time.
    const std::int64_t us = std::max<std::int64_t>(0, lateNs / 1000);
    // Whole microseconds to a 10 µs bin: 2,345 µs lands in bin 234, and anything from 99,990 µs up
    // lands in the last bin, 9999.
    const auto bin = static_cast<std::uint32_t>(std::min<std::int64_t>(us / kBinUs, kBins - 1));
    m_bins[bin].fetch_add(1, std::memory_order_relaxed);
    m_frames.fetch_add(1, std::memory_order_relaxed);
    if (us > m_maxUs.load(std::memory_order_relaxed))
        m_maxUs.store(us, std::memory_order_relaxed);
    // Cells past the plot's length wrap around, so cell 65,537 shares slot 1, and the slot keeps
    // the worst of them, clipped to fit 32 bits.
    auto& worst = m_cellWorstUs[cell % kPlotCells];
    const auto clipped = static_cast<std::int32_t>(std::min<std::int64_t>(us, INT32_MAX));
    if (clipped > worst.load(std::memory_order_relaxed))
        worst.store(clipped, std::memory_order_relaxed);
}

TimingStats TimingTelemetry::stats() const {
    TimingStats s;
    s.cellsSent = m_sent.load(std::memory_order_relaxed);
    s.cellsMissed = m_missed.load(std::memory_order_relaxed);
    s.cellsDuplicated = m_duplicated.load(std::memory_order_relaxed);
    s.maxMs = static_cast<double>(m_maxUs.load(std::memory_order_relaxed)) / 1000.0;
    std::vector<std::uint32_t> counts(kBins);
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < kBins; ++i)
        total += counts[i] = m_bins[i].load(std::memory_order_relaxed);
    if (total == 0)
        return s;
    // The upper edge of the bin the rank falls in, never above the worst seen.
    const auto percentile = [&](double q) {
        // Nearest rank over the histogram: with 100 frames, p99 gives rank floor(0.99 × 99) + 1 =
        // 99. The first bin whose running count reaches 99 answers with its upper edge, so bin 4
        // gives 50 µs = 0.05 ms.
        const auto rank = static_cast<std::uint64_t>(q * static_cast<double>(total - 1)) + 1;
        std::uint64_t seen = 0;
        for (std::uint32_t i = 0; i < kBins; ++i) {
            seen += counts[i];
            if (seen >= rank)
                return std::min(s.maxMs, static_cast<double>((i + 1) * kBinUs) / 1000.0);
        }
        return s.maxMs;
    };
    s.p50Ms = percentile(0.50);
    s.p99Ms = percentile(0.99);
    return s;
}

std::vector<float> TimingTelemetry::lateness() const {
    const std::int64_t highest = m_highestCell.load(std::memory_order_relaxed);
    std::vector<float> out;
    if (highest < 0)
        return out;
    // Only cells up to the highest sent are returned, capped at the plot's 65,536 slots; an empty
    // list means nothing was sent since reset.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(highest + 1, kPlotCells));
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t us = m_cellWorstUs[i].load(std::memory_order_relaxed);
        out[i] = us < 0 ? -1.0f : static_cast<float>(us) / 1000.0f;
    }
    return out;
}

} // namespace vxo
