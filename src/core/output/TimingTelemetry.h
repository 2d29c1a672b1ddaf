#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxo {

// How one playback's cells went out: counts, and how late the universes' frames left against
// the moment the cell became audible (their own delay taken off).
struct TimingStats {
    std::uint64_t cellsSent = 0;
    std::uint64_t cellsMissed = 0;
    std::uint64_t cellsDuplicated = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    // {"cellsSent":N,"cellsMissed":N,"cellsDuplicated":N,"lateMs":{"p50":X,"p99":X,"max":X}}
    std::string json() const;
};

// Written by the output thread alone, read by any thread without a lock: every word is an
// atomic of its own, so a reader never holds the writer up (it may see a cell half counted).
class TimingTelemetry {
public:
    static constexpr std::uint32_t kBinUs = 10;       // histogram resolution
    static constexpr std::uint32_t kBins = 10000;     // to 100 ms; later frames land in the last bin
    static constexpr std::uint32_t kPlotCells = 65536; // per-cell worst lateness kept for the plot

    TimingTelemetry();

    // Output thread.
    void reset();
    // A timed cell went out; lastCell is the cell sent before it in this playback (-1: none).
    void cellSent(std::uint32_t cell, std::int64_t lastCell);
    void frameLeft(std::uint32_t cell, std::int64_t lateNs);

    // Any thread.
    TimingStats stats() const;
    // Worst lateness in ms of each cell from 0 through the highest sent (-1 where none went).
    std::vector<float> lateness() const;
    std::uint64_t cellsSent() const { return m_sent.load(std::memory_order_relaxed); }
    std::uint64_t cellsMissed() const { return m_missed.load(std::memory_order_relaxed); }
    // Changes at every reset, so a view knows a new playback began.
    std::uint32_t generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    std::unique_ptr<std::atomic<std::uint32_t>[]> m_bins;
    std::unique_ptr<std::atomic<std::int32_t>[]> m_cellWorstUs; // -1: nothing sent
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<std::uint64_t> m_missed{0};
    std::atomic<std::uint64_t> m_duplicated{0};
    std::atomic<std::uint64_t> m_frames{0};
    std::atomic<std::int64_t> m_maxUs{0};
    std::atomic<std::int64_t> m_highestCell{-1};
    std::atomic<std::uint32_t> m_generation{0};
};

} // namespace vxo
