#include "audio/PcmFile.h"

#include "support/Bytes.h"
#include "support/CrashHandler.h"
#include "support/Files.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vxo {

std::array<std::uint8_t, kPcmHeaderBytes> pcmHeader(std::uint32_t frames) {
    std::array<std::uint8_t, kPcmHeaderBytes> h{};
    std::copy(kPcmMagic.begin(), kPcmMagic.end(), h.begin());
    storeLE(h.data() + 4, frames);
    return h;
}

std::uint64_t cellStartFrame(std::uint32_t cell, std::uint16_t gridCode) {
    const std::uint64_t divisor = gridCode == 1 ? 40 : gridCode == 2 ? 20 : 10;
    return std::uint64_t{cell} * kPcmRate / divisor;
}

std::expected<PcmReader, PcmProblem> PcmReader::open(const std::filesystem::path& file) {
    const ReadingAudio reading; // a crash while parsing the header is blamed on the file
    PcmReader r;
    r.m_file.reset(std::fopen(file.c_str(), "rbe")); // held while a song plays: not for trigger programs
    if (!r.m_file)
        return std::unexpected(PcmProblem::CannotOpen);
    std::uint8_t h[kPcmHeaderBytes];
    if (std::fread(h, 1, sizeof h, r.m_file.get()) != sizeof h)
        return std::unexpected(PcmProblem::ShortHeader);
    if (!std::equal(kPcmMagic.begin(), kPcmMagic.end(), h))
        return std::unexpected(PcmProblem::BadMagic);
    r.m_headerFrames = loadLE<std::uint32_t>(h + 4);
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    r.m_framesInFile = ec || size < kPcmHeaderBytes ? 0 : (size - kPcmHeaderBytes) / kPcmFrameBytes;
    return r;
}

std::uint32_t PcmReader::readableFrames() const {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(m_headerFrames, m_framesInFile));
}

bool PcmReader::seekFrame(std::uint64_t frame) {
    if (frame > readableFrames())
        return false;
    const auto offset = static_cast<long>(kPcmHeaderBytes + frame * kPcmFrameBytes);
    if (std::fseek(m_file.get(), offset, SEEK_SET) != 0)
        return false;
    m_position = frame;
    return true;
}

std::size_t PcmReader::readBytes(std::span<std::uint8_t> out) {
    const std::uint64_t left = readableFrames() - std::min<std::uint64_t>(m_position, readableFrames());
    const std::size_t frames =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size() / kPcmFrameBytes, left));
    const std::size_t got = std::fread(out.data(), kPcmFrameBytes, frames, m_file.get());
    m_position += got;
    return got * kPcmFrameBytes;
}

std::size_t PcmReader::read(std::span<std::int16_t> out) {
    auto bytes = std::as_writable_bytes(out);
    const std::size_t got = readBytes(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < got / 2; ++i)
            out[i] = loadLE<std::int16_t>(reinterpret_cast<const std::uint8_t*>(&out[i]));
    }
    return got / kPcmFrameBytes;
}

bool copyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    AtomicFile out(to);
    bool ok = out.open();
    std::vector<std::uint8_t> buf(1 << 16);
    while (ok) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n == 0) {
            ok = !std::ferror(in);
            break;
        }
        ok = out.write(std::span(buf.data(), n));
    }
    std::fclose(in);
    return ok && out.commit();
}

} // namespace vxo

#include <unistd.h>

namespace vxo {

PcmWriter::PcmWriter(std::filesystem::path target) : m_target(std::move(target)) {
    m_temp = m_target;
    m_temp += ".saving";
}

PcmWriter::~PcmWriter() {
    discard();
}

bool PcmWriter::open() {
    discard();
    m_frames = 0;
    m_failed = false;
    m_file = std::fopen(m_temp.c_str(), "w+b");
    if (!m_file)
        return false;
    const auto h = pcmHeader(0);
    m_failed = std::fwrite(h.data(), 1, h.size(), m_file) != h.size();
    return !m_failed;
}

bool PcmWriter::writeFrames(std::span<const std::uint8_t> frameBytes) {
    if (!m_file || m_failed)
        return false;
    m_failed = std::fwrite(frameBytes.data(), 1, frameBytes.size(), m_file) != frameBytes.size();
    m_frames += frameBytes.size() / kPcmFrameBytes;
    return !m_failed;
}

bool PcmWriter::commit() {
    if (!m_file)
        return false;
    bool ok = !m_failed && m_frames <= 0xFFFFFFFFu;
    if (ok) {
        const auto h = pcmHeader(static_cast<std::uint32_t>(m_frames));
        ok = std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), m_file) == h.size() &&
             std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
    }
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok)
        ok = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok)
        ::unlink(m_temp.c_str());
    return ok;
}

void PcmWriter::discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        ::unlink(m_temp.c_str());
    }
}

} // namespace vxo
