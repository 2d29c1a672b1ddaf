#include "audio/SongFiles.h"

#include "audio/PcmFile.h"
#include "session/Session.h"
#include "support/Files.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace vxo {

namespace fs = std::filesystem;

WorkCopies WorkCopies::in(const fs::path& folder) {
    return {folder / "VXO_PlayFile.Hwav", folder / "VXO_PlayFile.HwavMaster",
            folder / "VXO_PlayFile.Filtered", folder / "VXO_PlayFile.FilteredDisplay"};
}

fs::path songFile(const Session& session) {
    std::string name = session.document().h_WavFN;
    std::replace(name.begin(), name.end(), '\\', '/');
    fs::path p(name);
    if (p.is_relative() && !session.sequenceFolder().empty())
        p = session.sequenceFolder() / p;
    return p;
}

namespace {

void removeQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

} // namespace

std::optional<LoadedSong> loadSong(Session& session, const SongLoad& how) {
    UserPrompts& prompts = session.prompts();
    const WorkCopies work = WorkCopies::in(session.workingFolder());
    fs::path source;
    if (how.filtered) {
        source = work.filtered;
    } else {
        source = songFile(session);
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
            auto chosen = how.askForPcm ? how.askForPcm(kPcmFileFilter) : std::nullopt;
            if (!chosen)
                return std::nullopt;
            source = *chosen;
            session.document().h_WavFN = source.string();
        }
    }

    // The song is checked before it replaces the copies, so a bad file never displaces a good one
    // in the master; only the play copy goes, as nothing playable is left.
    auto reader = PcmReader::open(source);
    std::string problem;
    if (!reader) {
        problem = reader.error() == PcmProblem::CannotOpen
                      ? "Error Opening Audio File " + source.string()
                      : "Audio File " + source.string() + " is not a VXC PCM File";
    } else if (reader->headerFrames() == 0) {
        problem = "Audio File " + source.string() + " a VXC PCM File - Zero Length";
    } else if (reader->framesInFile() < reader->headerFrames()) {
        problem = "Audio File " + source.string() + " is shorter than its header says";
    }
    if (!problem.empty()) {
        prompts.message(problem);
        removeQuietly(work.play);
        return std::nullopt;
    }

    LoadedSong loaded;
    bool copied = copyFileAtomic(source, work.play);
    if (how.filtered) {
        copied = copied && copyFileAtomic(source, work.filteredDisplay);
        loaded.drawnFile = work.filteredDisplay;
    } else {
        if (!how.playCopyOnly)
            copied = copied && copyFileAtomic(source, work.master);
        loaded.drawnFile = source;
    }
    if (!copied) {
        prompts.message("Error Copying Audio File " + source.string() + " into " +
                        session.workingFolder().string());
        return std::nullopt;
    }

    loaded.frames = reader->headerFrames();
    loaded.length25ms = audioLength25ms(loaded.frames);
    session.document().attachSongLength(loaded.length25ms);
    session.document().songPresent = true;
    return loaded;
}

std::optional<LoadedSong> createSilentTrack(Session& session, std::uint32_t minutes, std::uint32_t seconds,
                                            std::uint32_t milliseconds) {
    if (minutes == 0 && seconds == 0 && milliseconds == 0)
        return std::nullopt;
    const auto parts = splitSequencePath(session.document().sequencePath);
    if (!parts) {
        session.prompts().message(kFileNameError);
        return std::nullopt;
    }
    const std::uint64_t frames64 =
        (std::uint64_t{seconds} + std::uint64_t{minutes} * 60) * kPcmRate + std::uint64_t{milliseconds} * 44;
    if (frames64 > std::numeric_limits<std::uint32_t>::max()) {
        session.prompts().message("The silent track would be longer than a song file can hold");
        return std::nullopt;
    }
    const auto frames = static_cast<std::uint32_t>(frames64);
    std::string name = parts->baseName;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const fs::path pcm = parts->folder / (name + ".PCM");

    AtomicFile out(pcm);
    bool ok = out.open() && out.write(pcmHeader(frames));
    const std::vector<std::uint8_t> zeros(1 << 16, 0);
    for (std::uint64_t left = std::uint64_t{frames} * kPcmFrameBytes; ok && left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        ok = out.write(std::span(zeros.data(), n));
        left -= n;
    }
    if (!ok || !out.commit()) {
        session.prompts().message("Bad Write to PCM File");
        return std::nullopt;
    }
    MyDocument& doc = session.document();
    doc.NoAudioUsed = 1;
    doc.h_MaxWavAudio = 24000;
    doc.h_WavFN = pcm.string();
    return loadSong(session, {});
}

std::uint32_t silenceFramesFor(std::uint32_t milliseconds) {
    const std::uint64_t steps = (std::uint64_t{milliseconds} + 24) / 25;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(steps * 4410 / 4, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t framesBeforeCell(std::uint32_t cells, std::uint16_t gridCode) {
    return std::uint64_t{cells} * gridCode * 4410 / 4;
}

namespace {

enum class Change { Lengthen, Shorten };

// Writes the new song beside the old one, moves the old one to its suffix name and only then
// puts the new one in place: a failure anywhere leaves the old song where it was.
std::uint32_t rewriteSong(const fs::path& pcm, const fs::path& workingFolder, Change change,
                          std::uint64_t amount, UserPrompts& prompts) {
    auto reader = PcmReader::open(pcm);
    if (!reader) {
        prompts.message(reader.error() == PcmProblem::CannotOpen ? "Error Opening OLD Audio File"
                        : reader.error() == PcmProblem::ShortHeader
                            ? "Error Reading OLD Audio File Header"
                            : "Error OLD Audio File Header NOT Varnel PCM");
        return 0;
    }
    const std::uint64_t oldFrames = reader->headerFrames();
    std::uint64_t copyFrames = oldFrames;
    std::uint64_t newFrames = oldFrames + amount;
    if (change == Change::Shorten) {
        if (oldFrames < amount) {
            prompts.message("Error OLD Audio File Header Says Its Smaller Than Wanted");
            return 0;
        }
        copyFrames = newFrames = amount;
    }
    if (newFrames > std::numeric_limits<std::uint32_t>::max()) {
        prompts.message("Error Opening Extended Audio File");
        return 0;
    }

    AtomicFile out(pcm);
    if (!out.open()) {
        prompts.message(change == Change::Lengthen ? "Error Opening Extended Audio File"
                                                   : "Error Opening Clipper Audio File");
        return 0;
    }
    bool wrote = out.write(pcmHeader(static_cast<std::uint32_t>(newFrames)));
    std::vector<std::uint8_t> buf(std::size_t{1} << 18);
    for (std::uint64_t left = copyFrames; wrote && left > 0;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left * kPcmFrameBytes, buf.size()));
        const std::size_t got = reader->readBytes(std::span(buf.data(), want));
        if (got != want) {
            prompts.message("Error Reading OLD Audio File Data");
            return 0;
        }
        wrote = out.write(std::span(buf.data(), got));
        left -= got / kPcmFrameBytes;
    }
    std::fill(buf.begin(), buf.end(), 0);
    for (std::uint64_t left = (newFrames - copyFrames) * kPcmFrameBytes; wrote && left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
        wrote = out.write(std::span(buf.data(), n));
        left -= n;
    }
    if (!wrote) {
        prompts.message("Bad Write to PCM File");
        return 0;
    }

    fs::path kept = pcm;
    kept += change == Change::Lengthen ? ".LittleExtended" : ".BigClipped";
    std::error_code ec;
    fs::rename(pcm, kept, ec);
    if (ec) {
        prompts.message("Error Renaming Audio File");
        return 0;
    }
    if (!out.commit()) {
        fs::rename(kept, pcm, ec);
        prompts.message("Bad Write to PCM File");
        return 0;
    }
    const WorkCopies work = WorkCopies::in(workingFolder);
    removeQuietly(work.play);
    removeQuietly(work.master);
    return audioLength25ms(newFrames);
}

} // namespace

std::uint32_t lengthenSong(const fs::path& pcm, const fs::path& workingFolder, std::uint32_t milliseconds,
                           UserPrompts& prompts) {
    return rewriteSong(pcm, workingFolder, Change::Lengthen, silenceFramesFor(milliseconds), prompts);
}

std::uint32_t shortenSong(const fs::path& pcm, const fs::path& workingFolder, std::uint32_t cells,
                          std::uint16_t gridCode, UserPrompts& prompts) {
    return rewriteSong(pcm, workingFolder, Change::Shorten, framesBeforeCell(cells, gridCode), prompts);
}

} // namespace vxo
