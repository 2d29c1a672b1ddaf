/*
 * Each call loads the atomic player pointer once and asks that player; with none set, both
 * positions are nullopt.
 */
#include "desk/PlayerClock.h"

#include "audio/AudioPlayer.h"

namespace vxo {

std::optional<std::uint64_t> PlayerClock::position() const {
    const AudioPlayer* p = m_player.load();
    return p ? p->position() : std::nullopt;
}

std::optional<std::uint64_t> PlayerClock::endPosition() const {
    const AudioPlayer* p = m_player.load();
    return p ? p->endPosition() : std::nullopt;
}

} // namespace vxo
