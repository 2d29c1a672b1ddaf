#pragma once

#include "audio/PcmFile.h"
#include "support/Bytes.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace vxo::test {

// Interleaved 16-bit stereo: a sine sweep on the left, a quieter fixed tone on the right.
inline std::vector<std::int16_t> sineSweep(std::uint32_t frames, double fromHz = 100, double toHz = 4000,
                                           double amplitude = 20000, std::uint32_t rate = 44100) {
    std::vector<std::int16_t> s(std::size_t{frames} * 2);
    double phase = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double f = fromHz + (toHz - fromHz) * i / std::max<std::uint32_t>(frames, 1);
        phase += 2 * std::numbers::pi * f / rate;
        s[2 * i] = static_cast<std::int16_t>(amplitude * std::sin(phase));
        s[2 * i + 1] =
            static_cast<std::int16_t>(amplitude / 2 * std::sin(2 * std::numbers::pi * 440.0 * i / rate));
    }
    return s;
}

inline std::vector<std::int16_t> tone(std::uint32_t frames, double hz, double amplitude = 10000) {
    std::vector<std::int16_t> s(std::size_t{frames} * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] =
            static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * i / 44100));
    return s;
}

inline void appendLE16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
inline void appendLE32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct WavSpec {
    std::uint16_t compression = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t blockAlign = 4;
    std::uint16_t bits = 16;
    std::string before; // raw chunks placed between fmt and data
    std::string after;  // raw chunks after data
    std::int64_t dataSizeOverride = -1;
    std::size_t extraDataBytes = 0; // odd tail inside the data chunk
};

inline std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id;
    appendLE32(c, static_cast<std::uint32_t>(body.size()));
    c += body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

inline std::string wavBytes(const std::vector<std::int16_t>& samples, const WavSpec& spec = {}) {
    std::string fmt;
    appendLE16(fmt, spec.compression);
    appendLE16(fmt, spec.channels);
    appendLE32(fmt, spec.rate);
    appendLE32(fmt, spec.rate * spec.blockAlign);
    appendLE16(fmt, spec.blockAlign);
    appendLE16(fmt, spec.bits);
    std::string data;
    for (auto s : samples)
        appendLE16(data, static_cast<std::uint16_t>(s));
    data.append(spec.extraDataBytes, '\x11');
    std::string dataChunk = chunk("data", data);
    if (spec.dataSizeOverride >= 0) {
        dataChunk = "data";
        appendLE32(dataChunk, static_cast<std::uint32_t>(spec.dataSizeOverride));
        dataChunk += data;
    }
    std::string body = "WAVE" + chunk("fmt ", fmt) + spec.before + dataChunk + spec.after;
    std::string out = "RIFF";
    appendLE32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writePcm(const std::filesystem::path& p, const std::vector<std::int16_t>& samples,
                     std::int64_t headerFrames = -1) {
    const auto frames = headerFrames >= 0 ? static_cast<std::uint32_t>(headerFrames)
                                          : static_cast<std::uint32_t>(samples.size() / 2);
    const auto h = pcmHeader(frames);
    std::string out(h.begin(), h.end());
    for (auto s : samples)
        appendLE16(out, static_cast<std::uint16_t>(s));
    writeFile(p, out);
}

// Samples of a PCM file after its header.
inline std::vector<std::int16_t> pcmSamples(const std::filesystem::path& p) {
    const std::string b = readFile(p);
    std::vector<std::int16_t> s;
    for (std::size_t i = kPcmHeaderBytes; i + 1 < b.size(); i += 2)
        s.push_back(loadLE<std::int16_t>(reinterpret_cast<const std::uint8_t*>(b.data() + i)));
    return s;
}

inline std::uint32_t pcmHeaderFrames(const std::filesystem::path& p) {
    const std::string b = readFile(p);
    return b.size() < 8 ? 0 : loadLE<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(b.data() + 4));
}

} // namespace vxo::test
