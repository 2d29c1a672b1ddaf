/*
 * Reads an output sequence file back into an IdataFile. parseIdata and readIdataFile load the XML
 * with pugixml and pass it, with its byte size, to readDocument. readDocument checks every count
 * and number against fixed bounds. Before decoding any level, it compares the channels x time
 * cells the universes claim with what that size can hold. It then decodes each channel's hex level
 * blocks through decodeBlock. verifyIdataFile is separate: it compares the file with the sha256sum
 * line of its checksum file.
 */
#include "output/IdataReader.h"

#include "model/MyDocument.h"
#include "output/CompiledShowFormat.h"
#include "output/OutputCompile.h"
#include "support/Files.h"
#include "support/Sha256.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace vxo {

namespace {

// Universe records times the E1.31 universes one record can split into.
constexpr std::uint32_t kMaxUniverses = 75 * 128;
// This is the largest channel count a universe record may state. It also caps each record's share
// of the claim below.
constexpr std::uint32_t kMaxUniverseChannels = 65535;
// A song's channels x (time cells + 5) bytes are what playing it takes. A compiled file spells
// out every cell of its channels in three characters, so the claim may exceed the file's size
// only by the universes' unused slots; far beyond that the counts are damaged or made up.
constexpr std::uint64_t kClaimPerFileByte = 64;
// Below this floor any claim passes; above it the file needs a sixty-fourth of the claim in bytes,
// so a 10 MiB file may claim 640 MiB.
constexpr std::uint64_t kClaimAlwaysAllowed = 256ull << 20;

// Only a whole unsigned decimal text is accepted. An absent node, "", " 12", "12a", "-1" and
// values past 2^32-1 all give nullopt.
std::optional<std::uint32_t> number(const pugi::xml_node& n) {
    if (!n)
        return std::nullopt;
    const char* t = n.child_value();
    const std::size_t len = std::strlen(t);
    std::uint32_t v = 0;
    const auto r = std::from_chars(t, t + len, v);
    if (len == 0 || r.ec != std::errc() || r.ptr != t + len)
        return std::nullopt;
    return v;
}

// pugixml takes names as C strings; the format's names are literals, so each ends in a NUL.
const char* name(std::string_view element) { return element.data(); }

std::string text(const pugi::xml_node& n) {
    return n ? std::string(n.child_value()) : std::string();
}

// A lookup from each of the 256 byte values to its hex digit value, with -1 for every other
// character, so a digit is tested with one index.
struct HexDigits {
    std::array<std::int8_t, 256> value;
    HexDigits() {
        value.fill(-1);
        for (int i = 0; i < 10; ++i)
            value['0' + i] = static_cast<std::int8_t>(i);
        for (int i = 0; i < 6; ++i) {
            value['A' + i] = static_cast<std::int8_t>(10 + i);
            value['a' + i] = static_cast<std::int8_t>(10 + i);
        }
    }
};
const HexDigits kHex;

std::string blockError(std::size_t block, std::uint32_t universe, std::uint32_t channel) {
    return "Unable to Acquire Block " + std::to_string(block) + " of Univ " + std::to_string(universe) +
           " of Chan " + std::to_string(channel);
}

// "start-XX,XX,...": the values go from the start cell on; false when the text is not that
// or it reaches past the time cells.
bool decodeBlock(const char* t, std::uint32_t cells, std::vector<std::uint8_t>& levels) {
    const char* end = t + std::strlen(t);
    std::uint32_t start = 0;
    const auto r = std::from_chars(t, end, start);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-')
        return false;
    const char* p = r.ptr + 1;
    // For example, "10-0A,FF" with 100 cells gives start 10 and a 5-character list. The count is
    // then (5 + 2) / 3 = 2, levels grows to 12, and cells 10 and 11 get 0x0A and 0xFF.
    const std::size_t count = (static_cast<std::size_t>(end - p) + 2) / 3; // "XX," each, the last may lack its comma
    // The test uses a subtraction so no sum can wrap. With 100 cells, start 99 and count 2 fail
    // because 2 > 100 - 99.
    if (start > cells || count > cells - start)
        return false;
    // Levels only grow, so a later block over the same cells overwrites them, and cells between
    // blocks stay 0. A false return leaves levels partly written, but the caller then rejects the
    // whole file.
    if (levels.size() < start + count)
        levels.resize(start + count, 0);
    std::uint8_t* out = levels.data() + start;
    for (; p < end; p += 3) {
        const int hi = kHex.value[static_cast<unsigned char>(p[0])];
        const int lo = p + 1 < end ? kHex.value[static_cast<unsigned char>(p[1])] : -1;
        // Each pair must be two hex digits, followed by a comma unless it ends the text. So "0A,F"
        // and "0A;FF" both fail.
        if (hi < 0 || lo < 0 || (p + 2 < end && p[2] != ','))
            return false;
        *out++ = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

std::string claimError(std::uint64_t channels, std::uint32_t cells, std::uint64_t fileBytes) {
    return "Export File Claims " + std::to_string(channels) + " Channels x " + std::to_string(cells) +
           " Time Cells - More than its " + std::to_string(fileBytes) + " Bytes can Hold";
}

std::expected<IdataFile, std::string> readDocument(const pugi::xml_document& doc, std::uint64_t fileBytes) {
    // A missing root gives a null node whose children are all null as well. Such a document
    // therefore fails at the audio-file check.
    const pugi::xml_node root = doc.child(name(compiled::kRoot));
    IdataFile f;
    const pugi::xml_node audio = root.child(name(compiled::kAudioFile));
    if (!audio)
        return std::unexpected("Unable to Acquire PCM File name from Export File");
    f.audioFile = text(audio);
    f.rdsText = text(root.child(name(compiled::kRdsText)));
    f.nic = text(root.child(name(compiled::kNic)));
    const auto cells = number(root.child(name(compiled::kTimeCells)));
    if (!cells || *cells > kMaxTimeCells)
        return std::unexpected("Unable to Acquire Number of Time Units from Export File");
    f.numberOfTimeCells = *cells;
    if (!root.child(name(compiled::kMsPerCell)))
        return std::unexpected("Unable to Acquire Resolution from Export File");
    f.milliSecPerTimeUnit = text(root.child(name(compiled::kMsPerCell)));
    // An absent or unreadable delay reads as 0. Absent trigger or video lists give empty vectors.
    f.delayLoadPlay = number(root.child(name(compiled::kDelayLoadPlay))).value_or(0);
    f.delayPlayBegin = number(root.child(name(compiled::kDelayPlayBegin))).value_or(0);
    for (const pugi::xml_node t : root.child(name(compiled::kTriggers)).children(name(compiled::kTrigger)))
        f.triggers.emplace_back(t.child_value());
    for (const pugi::xml_node v : root.child(name(compiled::kVideoStarts)).children(name(compiled::kVideoStart)))
        f.videoStarts.emplace_back(v.child_value());
    const auto universes = number(root.child(name(compiled::kUniverseCount)));
    if (!universes || *universes > kMaxUniverses)
        return std::unexpected("Unable to Acquire Number of Universes from Export File");
    const pugi::xml_node total = root.child(name(compiled::kUniverses));
    if (!total)
        return std::unexpected("Unable to Set Total Universe Path from Export File");
    std::uint32_t children = 0;
    // Every element child counts, whatever its name; text and comment nodes do not.
    for (auto it = total.begin(); it != total.end(); ++it)
        children += it->type() == pugi::node_element;
    if (children != *universes)
        return std::unexpected(std::string(kIdataUniverseCountMismatch));
    // Checked before any level is decoded, so no claim is ever allocated.
    std::uint64_t claimedChannels = 0;
    // Each record adds its count, capped at 65535. A missing or bad count adds 0 here and is
    // refused in the loop below. The sum is at most 9600 x 65535, and cells + 5 stays below 2^33,
    // so the product fits in 64 bits.
    for (const pugi::xml_node un : total.children(name(compiled::kUniverse)))
        claimedChannels += std::min<std::uint64_t>(number(un.child(name(compiled::kChannelCount))).value_or(0),
                                                   kMaxUniverseChannels);
    // For example, 20 universes of 512 channels over 6000 cells claim 10240 x 6005 = 61,491,200
    // bytes. That is under the floor, so they pass whatever the file's size.
    if (claimedChannels * (std::uint64_t{f.numberOfTimeCells} + 5) >
        std::max(kClaimAlwaysAllowed, fileBytes * kClaimPerFileByte))
        return std::unexpected(claimError(claimedChannels, f.numberOfTimeCells, fileBytes));

    for (const pugi::xml_node un : total.children(name(compiled::kUniverse))) {
        IdataUniverse u;
        const auto num = number(un.child(name(compiled::kUniverseNumber)));
        if (!num)
            return std::unexpected("Unable to Acquire Universe Number from Export File");
        u.number = *num;
        if (!un.child(name(compiled::kTransport)))
            return std::unexpected("Unable to Acquire Transport from Export File");
        u.transport = text(un.child(name(compiled::kTransport)));
        if (u.transport != compiled::kComTransport && u.transport != compiled::kEthernetTransport &&
            u.transport != compiled::kUsbDmxTransport && u.transport != compiled::kControlTransport)
            return std::unexpected(std::string(compiled::kUnknownTransport));
        u.comPort = number(un.child(name(compiled::kComPort))).value_or(0);
        u.baud = text(un.child(name(compiled::kBaud)));
        u.parity = text(un.child(name(compiled::kParity)));
        u.stop = text(un.child(name(compiled::kStop)));
        u.protocol = text(un.child(name(compiled::kProtocol)));
        u.serialNumber = text(un.child(name(compiled::kSerialNumber)));
        // If the element is absent, the group stays empty. If it is present but not a number, the
        // group is 0.
        if (un.child(name(compiled::kMultiDmxGroup)))
            u.multiDmxGroup = number(un.child(name(compiled::kMultiDmxGroup))).value_or(0);
        const auto count = number(un.child(name(compiled::kChannelCount)));
        if (!count || *count > kMaxUniverseChannels)
            return std::unexpected("Unable to Acquire Channels in Universe from Export File");
        u.channelsInUniverse = *count;
        // One ChannelData per channel: the decoded levels stay within the claim checked above.
        std::vector<bool> seen(u.channelsInUniverse, false);
        for (const pugi::xml_node cn : un.child(name(compiled::kChannels)).children(name(compiled::kChannel))) {
            IdataChannel c;
            const auto chan = number(cn.child(name(compiled::kChannelNumber)));
            if (!chan || *chan == 0 || *chan > u.channelsInUniverse || seen[*chan - 1])
                return std::unexpected("Unable to Acquire Channel Number");
            seen[*chan - 1] = true;
            c.channelNumber = *chan;
            c.chanInfo = text(cn.child(name(compiled::kChanInfo)));
            const pugi::xml_node data = cn.child(name(compiled::kLevels));
            if (!data)
                return std::unexpected("Unable to Set Illumination Block Count from Export File");
            std::size_t block = 0;
            for (const pugi::xml_node b : data.children(name(compiled::kBlock))) {
                ++block;
                if (!decodeBlock(b.child_value(), f.numberOfTimeCells, c.levels))
                    return std::unexpected(blockError(block, u.number, c.channelNumber));
            }
            u.channels.push_back(std::move(c));
        }
        f.universes.push_back(std::move(u));
    }
    return f;
}

} // namespace

std::expected<IdataFile, std::string> parseIdata(std::string_view xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return std::unexpected(std::string(kIdataOpenError));
    // The text's length is the byte count the claim check compares against.
    return readDocument(doc, xml.size());
}

std::expected<IdataFile, std::string> readIdataFile(const std::filesystem::path& file) {
    pugi::xml_document doc;
    std::error_code ec;
    // A size that cannot be read fails with the same message as a file pugixml cannot load.
    const std::uint64_t bytes = std::filesystem::file_size(file, ec);
    if (ec || !doc.load_file(file.c_str()))
        return std::unexpected(std::string(kIdataOpenError));
    return readDocument(doc, bytes);
}

// The checksum file is read and parsed first, and the name it holds must match this file's name.
// Only then is this file hashed and compared. The first failure names the file it concerns.
std::expected<void, std::string> verifyIdataFile(const std::filesystem::path& file) {
    const std::filesystem::path sumFile = checksumFileOf(file);
    const auto sumText = readWholeFile(sumFile);
    if (!sumText)
        return std::unexpected(sumFile.filename().string() + ": missing or unreadable");
    const auto entry = parseSha256sumLine(*sumText);
    if (!entry)
        return std::unexpected(sumFile.filename().string() + ": not a sha256sum line");
    if (entry->fileName != file.filename().string())
        return std::unexpected(sumFile.filename().string() + ": names " + entry->fileName + ", not " +
                               file.filename().string());
    const auto actual = sha256OfFile(file);
    if (!actual)
        return std::unexpected(file.filename().string() + ": " + actual.error());
    if (*actual != entry->hexDigest)
        return std::unexpected(file.filename().string() + ": content differs from its checksum (expected " +
                               entry->hexDigest + ", found " + *actual + ")");
    return {};
}

} // namespace vxo
