#pragma once

#include "model/EffectData.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vxo {

class Session;
class EffectStore;
class Progress;

// Work files of the import, in the sequence folder; each import overwrites and then removes them.
inline constexpr std::string_view kXmlWorkingFile = "VXO_WorkingFile";
inline constexpr std::string_view kXmlEffectsFile = "VXO_EffectsFile";
inline constexpr std::string_view kXmlEffectsChunkFile = "VXO_Effects";
// The render cache beside the sequence: levels and colours of channels, made by another tool.
inline constexpr std::string_view kRenderCacheFile = "OutPutRgb";

inline constexpr std::size_t kEffectLinesPerChunk = 25000;
// 24 hours of 25 ms cells: more than any song, so a larger count is damage, not a sequence.
inline constexpr std::uint32_t kMaxXmlCells = 3456000;

inline constexpr std::string_view kNotAVxoXmlFile = "Does Not Appear to be a VXO File";
inline constexpr std::string_view kVersionMissing = "Version Missing";
inline constexpr std::string_view kVersion1Backup =
    "Please contact Obu\r\n\r\nTell him you have a Version 1 VXO Effect Backup you are trying to Load";
inline constexpr std::string_view kVersion2Backup =
    "Please contact Obu\r\n\r\nTell him you have a Version 2 VXO Effect Backup you are trying to Load";
inline constexpr std::string_view kUnableToOpenEffectsFile2 = "Unable to Open Effects File2";
inline constexpr std::string_view kUnableToOpenEffectsFile3 = "Unable to Open Effects File3";
inline constexpr std::string_view kUnableToParseEffects = "Unable to Effects XML";
inline constexpr std::string_view kMissingChannelEffect = "Sync Error - Missing Channel Effect During Load";
inline constexpr std::string_view kMissingSegArrayGuid =
    "Sync Error - Missing Channel SegArray_GUID During Load";
inline constexpr std::string_view kEffectsNotStored =
    "Read Error during VXO Loading Operation - Regeneration of DataBase";
inline constexpr std::string_view kStoreCopyFailed =
    "Unable to Keep a Copy of the Effects Database before Reloading it\r\n\r\nNothing was Changed";
inline constexpr std::string_view kRenderCacheCutShort =
    "The Render Cache OutPutRgb Ends in the Middle of a Channel\r\n\r\nThe Rest of it was not Used";

struct XmlImportOptions {
    bool effectsFromFile = false; // empty the effects database and fill it from the file
    bool rebuildIndex = false;    // rebuild the database's indexes before use
    // Channels with more cells than this refuse the file (fuzzing sets it lower to bound memory).
    std::uint32_t maxCells = kMaxXmlCells;
};

// Loads a sequence held in the XML form ("<VXOdata>" first) into the session and, when asked,
// its effects into the store; the file's folder becomes the sequence folder. On failure the message has
// been shown, the session holds no loaded sequence and the store is as it was.
bool importXmlSequence(Session& session, EffectStore& store, Progress& progress,
                       const std::filesystem::path& file, const XmlImportOptions& options = {});

// The text of one EffectData element: the key in decimal, a comma, then the record as pairs of
// upper-case hex digits. Decoding stops at the first other character; a record whose own key
// differs from the leading one (or a leading key of 0) gives nullopt.
std::optional<EffectData> decodeXmlEffect(std::string_view text);

} // namespace vxo
