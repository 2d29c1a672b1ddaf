#pragma once

#include "support/Files.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vxo {

enum BlockType : std::uint8_t {
    kDocumentBlock = 101,
    kChannelBlock = 102,
    kEndOfChannelsBlock = 103,
    kEffectBlock = 113,
};

inline constexpr std::size_t kBlockHeaderSize = 10;

// "ZQ", type, 0, payload length (u32), "KW".
std::array<std::uint8_t, kBlockHeaderSize> encodeBlockHeader(std::uint8_t type, std::uint32_t length);

struct BlockHeader {
    std::uint8_t type = 0;
    std::uint32_t length = 0;
};
// nullopt for a bad header (wrong markers).
std::optional<BlockHeader> decodeBlockHeader(std::span<const std::uint8_t, kBlockHeaderSize> bytes);

// Writes blocks through a large buffer into a file that appears under its name only once
// complete.
class BlockFileWriter {
public:
    explicit BlockFileWriter(const std::filesystem::path& target);
    bool open();
    bool writeBlock(std::uint8_t type, std::span<const std::uint8_t> payload);
    bool commit();
    void discard() { m_file.discard(); }

private:
    bool flush();

    AtomicFile m_file;
    std::vector<std::uint8_t> m_buffer;
    bool m_failed = false;
};

// Reads blocks one by one. Every payload length is checked against what the file still holds
// before anything is allocated.
class BlockFileReader {
public:
    enum class Status { Ok, End, BadHeader, ReadError };

    BlockFileReader() = default;
    ~BlockFileReader();
    BlockFileReader(const BlockFileReader&) = delete;
    BlockFileReader& operator=(const BlockFileReader&) = delete;

    bool open(const std::filesystem::path& file);
    void rewind();
    // Reads the next header and its payload into payload().
    Status next();
    // Reads the next header and skips the payload.
    Status skipNext();
    const BlockHeader& header() const { return m_header; }
    std::span<const std::uint8_t> payload() const { return m_payload; }
    std::uint64_t fileSize() const { return m_size; }

private:
    Status readHeader();

    std::FILE* m_file = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_pos = 0;
    BlockHeader m_header;
    std::vector<std::uint8_t> m_payload;
};

// Helpers for the zero-terminated texts of a block's text or data area.
class TextArea {
public:
    explicit TextArea(std::span<const std::uint8_t> area) : m_area(area) {}
    // The text at an offset, up to its terminator or the end of the area; nullopt past the end.
    std::optional<std::string> at(std::uint64_t offset) const;

private:
    std::span<const std::uint8_t> m_area;
};

} // namespace vxo
