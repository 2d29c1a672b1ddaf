#pragma once

#include <filesystem>
#include <string_view>

namespace vxo {

class EffectStore;
class Progress;
class Session;

inline constexpr std::string_view kDemoExists = "The Demo Sequence was not made - this File already Exists: ";

// The channel and group names of the demo sequence.
inline constexpr std::string_view kDemoTreePrefix = "Mini Tree ";
inline constexpr int kDemoTrees = 8;
inline constexpr std::string_view kDemoArch = "Arch RGB";
inline constexpr std::string_view kDemoSegment = "All Mini Trees";
inline constexpr std::string_view kDemoGroup = "Front Yard";
inline constexpr std::string_view kDemoSegmentGroup = "Mini Trees as One";

// Makes the sequence the desktop opens on a first run: a short synthesized tune as its song,
// eight white mini trees and an RGB arch on controller 1 (sent as E1.31 universe 1), a segment
// of the trees, two display groups and effects on the beat. Refused, with the message shown,
// when the file exists or a sequence is already loaded. On success the sequence is saved and
// stays loaded in the session with the store open.
bool makeDemoSequence(Session& session, EffectStore& store, Progress& progress,
                      const std::filesystem::path& seqPath);

} // namespace vxo
