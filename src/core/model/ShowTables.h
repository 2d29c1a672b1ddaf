#pragma once

#include "model/GuidKey.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vxo {

struct TriggerEvent {
    GuidKey key = 0;
    std::string eventName;
    std::string file;           // program to execute, or the video a player plays
    std::string commandArgs;    // comma-separated
    std::uint32_t playerId = 0; // 0 = this computer; 1..10 a player; 100 with stop = all
    std::uint32_t playerDelay = 0;
    std::uint32_t playerStop = 0;
    int triggerNumber = 0; // set by the compile; not saved

    bool operator==(const TriggerEvent&) const = default;
};

// The sequence's triggers in list order; keys are unique.
class TriggerList {
public:
    const std::vector<TriggerEvent>& triggers() const { return m_triggers; }
    // Adds at the end (file order); false when the key is already there.
    bool append(TriggerEvent t) {
        if (find(t.key))
            return false;
        m_triggers.push_back(std::move(t));
        return true;
    }
    const TriggerEvent* find(GuidKey key) const {
        auto it =
            std::find_if(m_triggers.begin(), m_triggers.end(), [&](const auto& t) { return t.key == key; });
        return it == m_triggers.end() ? nullptr : &*it;
    }
    void clear() { m_triggers.clear(); }
    // Numbers the triggers 1, 2, ... in list order, as a compile does.
    void numberInOrder() {
        int i = 0;
        for (TriggerEvent& t : m_triggers)
            t.triggerNumber = ++i;
    }

    bool operator==(const TriggerList&) const = default;

private:
    std::vector<TriggerEvent> m_triggers;
};

// The video each of the players 1..10 starts with the song; an empty name = slot free.
struct VideoStartData {
    static constexpr std::size_t kPlayers = 10;
    std::array<std::string, kPlayers> fileName{};

    static bool validPlayer(unsigned player) { return player >= 1 && player <= kPlayers; }
    std::string& forPlayer(unsigned player) { return fileName[player - 1]; }
    const std::string& forPlayer(unsigned player) const { return fileName[player - 1]; }

    bool operator==(const VideoStartData&) const = default;
};

} // namespace vxo
