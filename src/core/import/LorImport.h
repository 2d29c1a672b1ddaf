#pragma once

#include "import/ImportReport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace vxo {

class EffectStore;
class Progress;
class Ranmar;
class Session;

// Asks the cell length when the timing grid does not name it ("Sequencing Timing": 25, 50 or
// 100 ms, 50 offered first); answers in 25 ms units, nullopt when the user cancels.
using AskLorResolution = std::function<std::optional<std::uint16_t>()>;

// Reads a Light-O-Rama sequence into the session's new sequence: the timing grid sets the
// cell length, each channel element becomes a channel with its intensity, shimmer and
// twinkle effects (twinkles drawn from rng), and each RGB channel whose three members were
// read is merged into its red member. Messages go to the session's prompts and the report;
// a cancel in the progress window leaves the sequence as it was.
ImportReport importLor(Session& session, EffectStore& store, Progress& progress, Ranmar& rng,
                       const AskLorResolution& askResolution, const std::filesystem::path& lmsFile);

} // namespace vxo
