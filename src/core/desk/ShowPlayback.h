#pragma once

#include "output/OutputSnapshot.h"
#include "show/PlayListEntry.h"
#include "show/SongCache.h"

#include <expected>
#include <memory>
#include <string>

namespace vxo {

// What the output engine plays for one song of a show: its universes with the song's cached
// levels, its serial ports, triggers, length and cell size. The levels are owned by the snapshot.
std::expected<std::shared_ptr<const OutputSnapshot>, std::string> buildSongSnapshot(const PlayListEntry& entry,
                                                                                    SongLevels levels);

} // namespace vxo
