#include "audio/PcmFile.h"
#include "audio/SongImport.h"
#include "session/Session.h"
#include "support/Bytes.h"
#include "support/CrashHandler.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vxo {

namespace fs = std::filesystem;

std::string upperExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

namespace {

constexpr std::string_view kNotWav = "File does not appear to be a WAV File";
constexpr std::array<std::string_view, 12> kKnownChunks = {"CUE ", "DISP", "FACT", "INST", "PLST", "LIST",
                                                           "LTXT", "LABL", "NOTE", "SMPL", "SLNT", "WAVL"};

__attribute__((format(printf, 1, 2))) std::string fmt(const char* f, ...) {
    char buf[256];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buf, sizeof buf, f, args);
    va_end(args);
    return buf;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool skip(std::FILE* f, std::uint64_t bytes) {
    return bytes == 0 || ::fseeko(f, static_cast<off_t>(bytes), SEEK_CUR) == 0;
}

} // namespace

std::optional<ConvertedSong> convertWav(const fs::path& wav, const fs::path& pcmFolder,
                                        std::int16_t maxWavAudio, const ImportLog& log,
                                        UserPrompts& prompts) {
    auto line = [&](const std::string& s) {
        if (log.line)
            log.line(s);
    };
    auto status = [&](std::string_view s) {
        if (log.status)
            log.status(s);
    };
    const auto parts = splitSequencePath(std::filesystem::absolute(wav).string());
    if (!parts) {
        prompts.message(kFileNameError);
        return std::nullopt;
    }
    if (upperExtension(wav) != "WAV") {
        prompts.message("This is not an Wav file");
        return std::nullopt;
    }
    File in(std::fopen(wav.c_str(), "rb"));
    if (!in) {
        status("Error Opening Wav File");
        return std::nullopt;
    }
    std::string name = parts->baseName;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ConvertedSong song;
    song.pcm = pcmFolder / (name + ".PCM");
    song.maxWavAudio = maxWavAudio;
    PcmWriter out(song.pcm);
    if (!out.open()) {
        status("Error Opening PCM File");
        return std::nullopt;
    }
    status("");

    std::uint8_t riff[12];
    if (std::fread(riff, 1, sizeof riff, in.get()) != sizeof riff) {
        prompts.message(kNotWav);
        return std::nullopt;
    }
    line(fmt("File Type %.4s - Size = %d", reinterpret_cast<const char*>(riff),
             loadLE<std::int32_t>(riff + 4)));
    if (std::memcmp(riff, "RIFF", 4) != 0) {
        prompts.message(kNotWav);
        return std::nullopt;
    }
    line(fmt("File SubType %.4s", reinterpret_cast<const char*>(riff + 8)));
    if (std::memcmp(riff + 8, "WAV", 3) != 0) {
        prompts.message(kNotWav);
        return std::nullopt;
    }

    bool formatSeen = false;
    std::vector<std::uint8_t> buf(std::size_t{1} << 16);
    std::uint8_t head[8];
    while (std::fread(head, 1, sizeof head, in.get()) == sizeof head) {
        char id[4];
        std::string upper(4, ' ');
        for (int i = 0; i < 4; ++i) {
            id[i] = static_cast<char>(head[i]);
            upper[i] = static_cast<char>(std::toupper(head[i]));
        }
        const std::uint32_t size = loadLE<std::uint32_t>(head + 4);
        const std::uint64_t pad = size & 1u; // RIFF chunks are word aligned

        if (upper == "FMT ") {
            std::uint8_t f[16];
            if (size < sizeof f || std::fread(f, 1, sizeof f, in.get()) != sizeof f) {
                prompts.message(kNotWav);
                return std::nullopt;
            }
            const auto compression = loadLE<std::uint16_t>(f);
            const auto channels = loadLE<std::uint16_t>(f + 2);
            const auto rate = loadLE<std::uint32_t>(f + 4);
            const auto byteRate = loadLE<std::uint32_t>(f + 8);
            const auto blockAlign = loadLE<std::uint16_t>(f + 12);
            const auto bits = loadLE<std::uint16_t>(f + 14);
            line("fmt Header");
            line(fmt("Compression Type %d", compression));
            line(fmt("Number of Channels %d", channels));
            line(fmt("Sample Rate %d", static_cast<int>(rate)));
            line(fmt("Bytes Per Seconds Rate %d", static_cast<int>(byteRate)));
            line(fmt("Block Align 2=16 bit Mono, 4 = 16 bit Stereo ----> %d", blockAlign));
            line(fmt("Bits per Sample %d", bits));
            if (channels != 2 || compression != 1 || rate != kPcmRate || blockAlign != 4) {
                prompts.message(kNotWav);
                return std::nullopt;
            }
            formatSeen = true;
            skip(in.get(), size - sizeof f + pad);
        } else if (upper == "DATA") {
            if (!formatSeen) {
                prompts.message(kNotWav);
                return std::nullopt;
            }
            line("");
            line("Data Header");
            line(fmt("Data Chunk Size =  %d", static_cast<int>(size)));
            line(fmt("Seconds of Music =  %.2f", size / 176400.0));
            std::uint64_t left = size - size % kPcmFrameBytes;
            while (left > 0) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
                const std::size_t got = std::fread(buf.data(), 1, want, in.get());
                const std::size_t whole = got - got % kPcmFrameBytes;
                for (std::size_t i = 0; i < whole; i += kPcmFrameBytes)
                    song.maxWavAudio = std::max(song.maxWavAudio, loadLE<std::int16_t>(buf.data() + i));
                if (!out.writeFrames(std::span(buf.data(), whole))) {
                    prompts.message("Bad Write to PCM File");
                    return std::nullopt;
                }
                left -= whole;
                if (got != want) {
                    line(fmt("Failed to Read Sample Data - Bytes Left = %d", static_cast<int>(left)));
                    prompts.message("Bad Read from Wav File");
                    return std::nullopt;
                }
            }
            skip(in.get(), size % kPcmFrameBytes + pad);
        } else {
            if (std::find(kKnownChunks.begin(), kKnownChunks.end(), upper) == kKnownChunks.end())
                line(fmt("Unknown Chunk Type --> %c%c%c%c", id[0], id[1], id[2], id[3]));
            line(fmt("Ignoring Chunk Type --> %c%c%c%c  --- Size %u", id[0], id[1], id[2], id[3], size));
            song.otherBlocks = true;
            if (!skip(in.get(), std::uint64_t{size} + pad))
                break;
        }
    }

    song.frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(out.frames(), 0xFFFFFFFFu));
    if (out.frames() == 0) {
        prompts.message("Audio File " + song.pcm.string() + " a VXC PCM File - Zero Length");
        return std::nullopt;
    }
    if (!out.commit()) {
        prompts.message("Bad Header Write to PCM File");
        return std::nullopt;
    }
    if (song.otherBlocks)
        prompts.message(kOtherBlocksWarning);
    return song;
}

std::array<std::uint8_t, kWavHeaderBytes> wavHeader(std::uint32_t dataBytes) {
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    storeLE<std::uint32_t>(h.data() + 4, dataBytes + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    storeLE<std::uint32_t>(h.data() + 16, 16);
    storeLE<std::uint16_t>(h.data() + 20, 1); // PCM
    storeLE<std::uint16_t>(h.data() + 22, 2);
    storeLE<std::uint32_t>(h.data() + 24, kPcmRate);
    storeLE<std::uint32_t>(h.data() + 28, static_cast<std::uint32_t>(kPcmRate * kPcmFrameBytes));
    storeLE<std::uint16_t>(h.data() + 32, static_cast<std::uint16_t>(kPcmFrameBytes));
    storeLE<std::uint16_t>(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    storeLE<std::uint32_t>(h.data() + 40, dataBytes);
    return h;
}

std::optional<ConvertedSong> convertSongFile(const fs::path& file, const fs::path& pcmFolder,
                                             std::int16_t maxWavAudio, const ImportLog& log,
                                             UserPrompts& prompts) {
    const std::string ext = upperExtension(file);
    if (ext == "MP3") {
        auto wav = decodeMp3ToWav(file);
        if (!wav) {
            prompts.message(wav.error());
            return std::nullopt;
        }
        return convertWav(*wav, pcmFolder, maxWavAudio, log, prompts);
    }
    return convertWav(file, pcmFolder, maxWavAudio, log, prompts);
}

std::optional<LoadedSong> attachConvertedSong(Session& session, const ConvertedSong& song) {
    MyDocument& doc = session.document();
    doc.h_WavFN = song.pcm.string();
    doc.h_MaxWavAudio = song.maxWavAudio;
    doc.NoAudioUsed = 0;
    doc.filterMode = 0;
    return loadSong(session, {});
}

std::optional<LoadedSong> importSong(Session& session, const fs::path& file, const ImportLog& log) {
    const fs::path folder =
        session.sequenceFolder().empty() ? session.workingFolder() : session.sequenceFolder();
    std::optional<ConvertedSong> song;
    {
        const ReadingAudio reading; // a crash while parsing the file is blamed on it
        song = convertSongFile(file, folder, session.document().h_MaxWavAudio, log, session.prompts());
    }
    if (!song)
        return std::nullopt;
    return attachConvertedSong(session, *song);
}

} // namespace vxo
