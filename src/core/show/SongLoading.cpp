#include "show/SongLoading.h"

#include "output/IdataReader.h"
#include "show/PlayList.h"
#include "show/SongCache.h"
#include "show/SongFields.h"

#include <system_error>

namespace vxo {

namespace {

bool readable(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

std::string fileNameOf(const std::string& stored) {
    const auto sep = stored.find_last_of("/\\");
    return sep == std::string::npos ? stored : stored.substr(sep + 1);
}

} // namespace

std::optional<std::filesystem::path> ShowSongLoader::findAudio(const std::string& stored) const {
    if (readable(stored))
        return stored;
    const std::string name = fileNameOf(stored);
    if (!name.empty() && name != "." && name != "..") {
        for (const auto& folder : {m_o.dataFolder, m_o.dataFolder / kExportFolderName})
            if (readable(folder / name))
                return folder / name;
    }
    return std::nullopt;
}

namespace {

// A song that cannot be loaded is left out of the show with a line in its list.
bool skipSong(ShowErrorReporter& reporter, std::string_view why) {
    reporter.log(std::string(why) + " - Song Skipped");
    return false;
}

} // namespace

bool ShowSongLoader::convert(PlayListEntry& entry, ShowErrorReporter& reporter) {
    if (reporter.halted())
        return false;
    if (m_o.debug)
        m_o.debug->write("Loading Show Sequence " + entry.exportFile.string() + "\n\n");
    entry.loaded = false;
    // A song changed since its compile is left out rather than played wrong.
    if (readable(entry.exportFile.string() + ".sha256")) {
        if (const auto ok = verifyIdataFile(entry.exportFile); !ok)
            return skipSong(reporter, ok.error());
    }
    const auto song = readIdataFile(entry.exportFile);
    if (!song) {
        return skipSong(reporter, song.error());
    }
    if (song->audioFile.empty()) {
        return skipSong(reporter, kNoPcmName);
    }
    const auto audio = findAudio(song->audioFile);
    if (!audio)
        return skipSong(reporter, "I can't find File " + song->audioFile);
    entry.audioFile = *audio;
    reporter.log(entry.audioFile.stem().string());
    entry.rdsText = song->rdsText;
    entry.adapter = song->nic;
    entry.timeCells = song->numberOfTimeCells;
    reporter.log("Number Time Tics " + std::to_string(song->numberOfTimeCells));
    entry.resolutionCode = compiled::gridCodeOfMsPerCell(song->milliSecPerTimeUnit);
    reporter.log("Resolution " + song->milliSecPerTimeUnit);
    entry.loadDelayMs = static_cast<int>(song->delayLoadPlay);
    entry.playDelayMs = static_cast<int>(song->delayPlayBegin);
    entry.triggers.clear();
    for (const auto& t : song->triggers)
        if (auto trigger = parseShowTrigger(t))
            entry.triggers.append(std::move(*trigger));
    entry.videos = {};
    for (const auto& v : song->videoStarts)
        if (auto slot = parseShowVideoStart(v))
            entry.videos.forPlayer(slot->first) = slot->second;
    reporter.log("Number of Universes " + std::to_string(song->universes.size()));
    if (song->universes.size() > kMaxShowUniverses) {
        return skipSong(reporter, kTooManyUniverses);
    }
    SongCacheWriter cache(songCacheFile(m_o.cacheFolder, entry.index));
    if (!cache.open()) {
        return skipSong(reporter, kCacheOpenError);
    }
    entry.universes.clear();
    for (std::size_t u = 0; u < song->universes.size(); ++u) {
        const auto& su = song->universes[u];
        ShowUniverse out;
        out.universeNumber = su.number;
        reporter.log("Universe #" + std::to_string(su.number));
        const auto transport = compiled::transportOfWord(su.transport);
        reporter.log("Transport " + su.transport);
        if (!transport) {
            return skipSong(reporter, transport.error());
        }
        out.transport = *transport;
        out.comPort = su.comPort;
        out.baud = static_cast<std::uint32_t>(std::strtoul(su.baud.c_str(), nullptr, 10));
        out.parity = compiled::parityCodeOfWord(su.parity);
        out.stopBits = compiled::stopCodeOfWord(su.stop);
        // A universe under a protocol the show does not know plays the song without sending.
        out.protocol = compiled::protocolOfWord(su.protocol).value_or(Protocol::RS485);
        out.serialNumber = su.serialNumber;
        out.channelCount = su.channelsInUniverse;
        reporter.log("Protocol " + su.protocol);
        reporter.log("Channels in Universe " + std::to_string(su.channelsInUniverse));
        // One record per channel position, so reading takes exactly the universe's count.
        std::vector<bool> seen(su.channelsInUniverse, false);
        std::string error;
        for (const auto& ch : su.channels) {
            if (ch.channelNumber == 0 || ch.channelNumber > su.channelsInUniverse || seen[ch.channelNumber - 1] ||
                ch.levels.size() > static_cast<std::size_t>(entry.timeCells) + 5) {
                return skipSong(reporter, kBadChannelNumber);
            }
            seen[ch.channelNumber - 1] = true;
            if (!cache.append(static_cast<std::uint32_t>(u), ch.channelNumber - 1, ch.levels, error)) {
                return skipSong(reporter, error);
            }
        }
        for (std::uint32_t c = 0; c < su.channelsInUniverse; ++c) {
            if (!seen[c] && !cache.append(static_cast<std::uint32_t>(u), c, {}, error)) {
                return skipSong(reporter, error);
            }
        }
        entry.universes.push_back(std::move(out));
    }
    if (!cache.commit()) {
        return skipSong(reporter, kCacheHeaderWriteError);
    }
    entry.loaded = true;
    return true;
}

} // namespace vxo
