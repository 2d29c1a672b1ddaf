#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace vxo {

// The song format: "OBU\0", a little-endian frame count, then 16-bit stereo frames at 44100 Hz.
inline constexpr std::uint32_t kPcmRate = 44100;
inline constexpr std::size_t kPcmHeaderBytes = 8;
inline constexpr std::size_t kPcmFrameBytes = 4;
inline constexpr std::array<std::uint8_t, 4> kPcmMagic = {'O', 'B', 'U', 0};

std::array<std::uint8_t, kPcmHeaderBytes> pcmHeader(std::uint32_t frames);

// Frames in one time cell for a grid code (1, 2 or 4 units of 25 ms); fractional at 25 ms.
inline double framesPerCell(std::uint16_t gridCode) {
    return gridCode * double(kPcmRate) / 40.0;
}
// Start frame of a cell as playback counts it: 44100/40, /20 or /10 per cell.
std::uint64_t cellStartFrame(std::uint32_t cell, std::uint16_t gridCode);
// Song length in 25 ms units of a song of this many frames.
inline std::uint32_t audioLength25ms(std::uint64_t frames) {
    return static_cast<std::uint32_t>(frames * 40 / kPcmRate + 1);
}

enum class PcmProblem { CannotOpen, ShortHeader, BadMagic };

// Reads a song file front to back. Frames past the count in the header are never handed out,
// and a file shorter than its header says reads as far as its bytes go.
class PcmReader {
public:
    static std::expected<PcmReader, PcmProblem> open(const std::filesystem::path& file);

    std::uint32_t headerFrames() const { return m_headerFrames; }
    // Whole frames really present after the header (may exceed the header's count).
    std::uint64_t framesInFile() const { return m_framesInFile; }
    // Frames that can be read: the smaller of the two.
    std::uint32_t readableFrames() const;

    bool seekFrame(std::uint64_t frame);
    // Reads up to out.size() / 2 frames into interleaved samples; returns frames read.
    std::size_t read(std::span<std::int16_t> out);
    // Raw frame bytes, at most out.size() / 4 frames; returns bytes read.
    std::size_t readBytes(std::span<std::uint8_t> out);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    std::uint32_t m_headerFrames = 0;
    std::uint64_t m_framesInFile = 0;
    std::uint64_t m_position = 0; // frame index of the next read
};

// Copies a file through a temporary name so the target is either the old or the whole new copy.
bool copyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace vxo

namespace vxo {

// Writes a song file under a temporary name: the header is completed with the frame count at
// commit, and only a committed file appears under the target name.
class PcmWriter {
public:
    explicit PcmWriter(std::filesystem::path target);
    ~PcmWriter();
    PcmWriter(const PcmWriter&) = delete;
    PcmWriter& operator=(const PcmWriter&) = delete;

    bool open(); // writes a header with frame count 0
    bool writeFrames(std::span<const std::uint8_t> frameBytes);
    std::uint64_t frames() const { return m_frames; }
    // Writes the final frame count, syncs and renames into place; false leaves the target as it was.
    bool commit();
    void discard();

    const std::filesystem::path& target() const { return m_target; }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    std::FILE* m_file = nullptr;
    std::uint64_t m_frames = 0;
    bool m_failed = false;
};

} // namespace vxo
