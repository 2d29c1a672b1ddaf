#include "seqfile/Blocks.h"

#include "support/Bytes.h"

#include <algorithm>
#include <string>

namespace vxo {

std::array<std::uint8_t, kBlockHeaderSize> encodeBlockHeader(std::uint8_t type, std::uint32_t length) {
    std::array<std::uint8_t, kBlockHeaderSize> h{};
    h[0] = 'Z';
    h[1] = 'Q';
    h[2] = type;
    h[3] = 0;
    storeLE(h.data() + 4, length);
    h[8] = 'K';
    h[9] = 'W';
    return h;
}

std::optional<BlockHeader> decodeBlockHeader(std::span<const std::uint8_t, kBlockHeaderSize> b) {
    if (b[0] != 'Z' || b[1] != 'Q' || b[8] != 'K' || b[9] != 'W')
        return std::nullopt;
    return BlockHeader{b[2], loadLE<std::uint32_t>(b.data() + 4)};
}

namespace {
constexpr std::size_t kWriteBuffer = 4 << 20;
// Payloads from this size on go straight to the file instead of through a buffer.
constexpr std::size_t kDirect = 64 << 10;
} // namespace

BlockFileWriter::BlockFileWriter(const std::filesystem::path& target) : m_file(target) {}

bool BlockFileWriter::open() {
    m_buffer.clear();
    m_buffer.reserve(kWriteBuffer);
    m_failed = !m_file.open();
    return !m_failed;
}

bool BlockFileWriter::flush() {
    if (!m_buffer.empty() && !m_file.write(m_buffer))
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

bool BlockFileWriter::writeBlock(std::uint8_t type, std::span<const std::uint8_t> payload) {
    if (m_failed)
        return false;
    const auto header = encodeBlockHeader(type, static_cast<std::uint32_t>(payload.size()));
    if (m_buffer.size() + header.size() + payload.size() > kWriteBuffer && !flush())
        return false;
    m_buffer.insert(m_buffer.end(), header.begin(), header.end());
    if (payload.size() >= kDirect) {
        if (!flush() || !m_file.write(payload))
            m_failed = true;
        return !m_failed;
    }
    m_buffer.insert(m_buffer.end(), payload.begin(), payload.end());
    return true;
}

bool BlockFileWriter::commit() {
    if (!flush()) {
        m_file.discard();
        return false;
    }
    return m_file.commit();
}

BlockFileReader::~BlockFileReader() {
    if (m_file)
        std::fclose(m_file);
}

bool BlockFileReader::open(const std::filesystem::path& file) {
    m_file = std::fopen(file.c_str(), "rb");
    if (!m_file)
        return false;
    // Headers and small blocks come through the buffer; larger payloads are read straight
    // into place.
    std::setvbuf(m_file, nullptr, _IOFBF, kDirect);
    std::error_code ec;
    m_size = std::filesystem::file_size(file, ec);
    m_pos = 0;
    return !ec;
}

void BlockFileReader::rewind() {
    std::fseek(m_file, 0, SEEK_SET);
    m_pos = 0;
}

BlockFileReader::Status BlockFileReader::readHeader() {
    if (m_pos >= m_size)
        return Status::End;
    std::array<std::uint8_t, kBlockHeaderSize> h{};
    if (m_size - m_pos < kBlockHeaderSize)
        return Status::BadHeader;
    if (std::fread(h.data(), 1, h.size(), m_file) != h.size())
        return Status::ReadError;
    m_pos += h.size();
    const auto decoded = decodeBlockHeader(h);
    if (!decoded)
        return Status::BadHeader;
    m_header = *decoded;
    if (m_header.length > m_size - m_pos)
        return Status::BadHeader; // claims more than the file holds
    return Status::Ok;
}

BlockFileReader::Status BlockFileReader::next() {
    const Status s = readHeader();
    if (s != Status::Ok)
        return s;
    m_payload.resize(m_header.length);
    if (m_header.length > 0 && std::fread(m_payload.data(), 1, m_header.length, m_file) != m_header.length)
        return Status::ReadError;
    m_pos += m_header.length;
    return Status::Ok;
}

BlockFileReader::Status BlockFileReader::skipNext() {
    const Status s = readHeader();
    if (s != Status::Ok)
        return s;
    if (std::fseek(m_file, static_cast<long>(m_header.length), SEEK_CUR) != 0)
        return Status::ReadError;
    m_pos += m_header.length;
    return Status::Ok;
}

std::optional<std::string> TextArea::at(std::uint64_t offset) const {
    if (offset > m_area.size())
        return std::nullopt;
    const auto begin = m_area.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = std::find(begin, m_area.end(), std::uint8_t{0});
    return std::string(begin, end);
}

} // namespace vxo
