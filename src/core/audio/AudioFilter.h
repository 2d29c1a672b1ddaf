#pragma once

#include "audio/SongFiles.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

class Session;
struct MyDocument;

enum FilterMode : std::int32_t { kNoFilter = 0, kLowPass = 1, kHighPass = 2, kBandPass = 3 };

// The settings the filter dialog edits; "both" is not saved with the sequence.
struct FilterSettings {
    std::int32_t mode = kNoFilter;
    double hiFreq = 8000.0;
    std::int32_t hiOrder = 5;
    double hiGain = 1.0;
    double loFreq = 800.0;
    std::int32_t loOrder = 5;
    double loGain = 1.0;
    double bpFreq = 5000.0;
    std::int32_t bpOrder = 5;
    double bpGain = 1.0;
    double bpBandWidth = 1000.0;
    bool vocals = false;
    bool both = false;

    // As the dialog opens: orders brought into 1..10, gains into 1..4.
    static FilterSettings fromDocument(const MyDocument& doc);
    void storeInto(MyDocument& doc) const;
    // The dialog's range check: the message for the first field out of range, or nullopt.
    std::optional<std::string> rangeError() const;
};

// One filter run over interleaved frames: what the file handling does between reading and
// writing, kept apart so it can be measured. Returns the error message of a bad design.
std::optional<std::string> filterFrames(const FilterSettings& settings, std::span<const std::int16_t> in,
                                        std::span<std::int16_t> out);

// Runs the filter of the settings (stored into the sequence first) from the master copy into the
// filtered file and loads the filtered song; mode 0 reloads the unfiltered song instead.
// A failure shows its message and leaves the previous filtered file and the play copy as they were.
std::optional<LoadedSong> runFilter(Session& session, const FilterSettings& settings);

// "Remove Filter - Normal Audio".
std::optional<LoadedSong> removeFilter(Session& session);

} // namespace vxo
