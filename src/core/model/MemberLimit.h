#pragma once

#include "model/RawChan.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vxo {

// A member list is saved as one slot per cell of its channel, so a channel keeps at most that
// many members (and never more than the list's slots).
inline std::size_t memberCapacity(std::uint32_t cells) {
    return std::min<std::size_t>(cells, MemberList::kMaxSlots);
}

// "A channel can hold at most N members in a sequence of N cells".
inline std::string memberLimitMessage(std::uint32_t cells) {
    return "A channel can hold at most " + std::to_string(memberCapacity(cells)) +
           " members in a sequence of " + std::to_string(cells) + " cells";
}

// Told after a load when the file names more members of a channel than its list can keep.
inline std::string membersLostMessage(const std::string& channel, std::size_t inFile, std::uint32_t cells) {
    return "The File holds " + std::to_string(inFile) + " Members of Channel \"" + channel + "\"\r\n\r\n" +
           memberLimitMessage(cells) + ": the Rest are not Members any more";
}

} // namespace vxo
