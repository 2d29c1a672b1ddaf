#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <optional>

namespace vxo {

class EffectStore;
class Renderer;
class Session;
struct RawChan;

// Cells a beat mark covers (one at the channel's last cell).
inline constexpr std::uint32_t kBeatMarkCells = 2;

// The channel beat marks go to: the document's beat track while it names an active single
// channel (not RGB, segment, pixel plane, control or lighting), else nullptr.
RawChan* beatTrackChannel(Session& session);

// Places a beat mark at the playing cell: a Level effect of 100 over two cells of the beat
// track channel, its levels written straight into the level array (the transport renders the
// channel whole at Pause and Stop). Refused (nullopt, nothing changed) without a beat track
// channel, past its cells, or where an effect already reaches either cell. The new key.
std::optional<GuidKey> placeBeatMark(Session& session, EffectStore& store, Renderer& renderer,
                                     std::uint32_t cell);

} // namespace vxo
