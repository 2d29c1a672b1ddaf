#pragma once

#include "store/EffectStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

class ChannelTable;
class Progress;
class UserPrompts;

// Converts every old-layout EFFECTS record into an EFFECT record, field by field of the same
// name, and deletes each old record only once its new one is stored (added or already there).
// Says nothing when the old file is empty. Returns the number of old records converted.
std::uint64_t upgradeOldEffects(EffectStore& store, UserPrompts& prompts, Progress& progress);

// The effects the purge started with, removed and kept.
struct PurgeResult {
    std::uint64_t started = 0;
    std::uint64_t removed = 0;
    std::uint64_t remaining = 0;
};

// Removes effects no active channel refers to, after asking; nullopt when the user says No
// or the store is not open. Ends with the summary message.
std::optional<PurgeResult> purgeUnusedEffects(EffectStore& store, const ChannelTable& channels,
                                              UserPrompts& prompts, Progress& progress);

// The pronunciation dictionary: word (key folded to upper case) to phonemes.
int addDictionaryWord(EffectStore& store, std::string_view word, std::string_view phonemes);
std::optional<std::string> readDictionaryWord(EffectStore& store, std::string_view word);

} // namespace vxo
