#pragma once

// The pieces of the XML sequence import that read one part of the document each. Only the
// import and its tests use them.

#include "model/GuidKey.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class ChannelTable;
class EffectStore;
class Session;
class UserPrompts;
class XmlReader;
struct MyDocument;

namespace xmlvalue {
// Leading blanks, then the digits up to the first other character; what does not fit saturates.
std::uint32_t asUnsigned(std::string_view s);
std::int32_t asInteger(std::string_view s);
GuidKey asKey(std::string_view s);
// A decimal fraction; 0 when there is none.
double asReal(std::string_view s);
} // namespace xmlvalue

// Reads /VXOdata/DocData into the document; absent elements keep their values.
void readDocData(XmlReader& xml, MyDocument& doc);

// Adds a channel for every /VXOdata/RawChannels/RawChan, in document order, with its cells,
// members and preview points. Sync errors are shown and reading goes on. Returns the message
// when the file cannot be used (a channel larger than maxCells cells).
std::optional<std::string> readRawChannels(XmlReader& xml, Session& session, std::uint32_t maxCells);

// After the channels: the master lighting channel when none was read, segment parents' member lists, display
// order and, for files older than version 4, the conversion of old pixel planes (which adds
// effects for their members to the store).
void finishChannels(Session& session, EffectStore& store, bool convertOldPixelPlanes);

// Reads the levels and colours of the render cache into the channels it names. Returns, per
// channel in table order, whether its arrays came from the cache.
std::vector<bool> readRenderCache(const std::filesystem::path& file, GuidKey syncId, ChannelTable& channels,
                                  UserPrompts& prompts);

} // namespace vxo
