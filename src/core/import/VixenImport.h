#pragma once

#include "import/ImportReport.h"

#include <filesystem>

namespace vxo {

class EffectStore;
class FileChooser;
class Progress;
class Session;

// Reads a Vixen sequence into the session's new sequence: its tick length becomes the cell
// length, its channels (from the file, else from a profile the user picks, else from the
// size of the data) become channels, their ticks Level and ramp effects. Messages go to the
// session's prompts and into the report; the progress window counts channels and may cancel,
// which leaves the sequence as it was.
ImportReport importVixen(Session& session, EffectStore& store, Progress& progress, FileChooser& profiles,
                         const std::filesystem::path& vixFile);

} // namespace vxo
