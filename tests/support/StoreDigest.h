#pragma once

#include "store/EffectStore.h"
#include "support/UserPrompts.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace vxo::test {

// What a store holds: its effect count and a checksum over every effect row in key order.
struct StoreDigest {
    std::uint64_t count = 0;
    std::uint64_t checksum = 0;
    bool operator==(const StoreDigest&) const = default;
};

inline StoreDigest digestOf(EffectStore& store) {
    StoreDigest d;
    d.checksum = 1469598103934665603ull;
    store.forEachEffect([&d](const EffectData& e) {
        ++d.count;
        for (std::uint8_t b : e.toBytes())
            d.checksum = (d.checksum ^ b) * 1099511628211ull;
        return true;
    });
    return d;
}

// The digest of a sequence's store as it stands on disk (opened and closed again).
inline StoreDigest digestOfStore(const std::filesystem::path& folder, const std::string& baseName) {
    ScriptedPrompts prompts;
    EffectStore store(prompts);
    if (!store.open(folder, baseName))
        return {};
    const StoreDigest d = digestOf(store);
    store.close();
    return d;
}

inline void PrintTo(const StoreDigest& d, std::ostream* os) {
    *os << d.count << " effects, checksum " << d.checksum;
}

} // namespace vxo::test
