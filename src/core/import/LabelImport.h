#pragma once

#include "import/ImportReport.h"

#include <filesystem>

namespace vxo {

class EffectStore;
class Session;
struct RawChan;

// Lays an Audacity label track onto a Word channel: each label with a length becomes a Level
// word effect (the label as its word) from its start cell to its end cell. Refused, with the
// message, on a channel of another kind or a file that cannot be read.
ImportReport importLabels(Session& session, EffectStore& store, RawChan& channel,
                          const std::filesystem::path& labelFile);

} // namespace vxo
