#pragma once

#include "output/OutputEngine.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace vxo {

class AudioPlayer;

// The output engine's clock over whichever audio player is playing now. The player is swapped
// on the UI thread while the output thread reads; no player reads as no song.
class PlayerClock final : public PlaybackClock {
public:
    void follow(const AudioPlayer* player) { m_player.store(player); }
    std::optional<std::uint64_t> position() const override;
    std::optional<std::uint64_t> endPosition() const override;

private:
    std::atomic<const AudioPlayer*> m_player{nullptr};
};

} // namespace vxo
