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

std::filesystem::path ShowSongLoader::findAudio(const std::string& stored) const {
    if (readable(stored))
        return stored;
    const std::string name = fileNameOf(stored);
    if (!name.empty() && name != "." && name != "..") {
        for (const auto& folder : {m_o.dataFolder, m_o.dataFolder / kExportFolderName})
            if (readable(folder / name))
                return folder / name;
    }
    if (m_o.prompts && m_o.files) {
        m_o.prompts->message("I can't find File\r\n\r\n" + stored + "\r\n\r\nPlease Find and Select It");
        FileRequest req;
        req.filter = "VXO Music FILE - Not WAV but PCM (*.pcm)";
        req.startFolder = m_o.cacheFolder;
        if (auto chosen = m_o.files->choose(req))
            return *chosen;
    }
    return stored;
}

bool ShowSongLoader::convert(PlayListEntry& entry, ShowErrorReporter& reporter) {
    if (reporter.halted())
        return false;
    if (m_o.debug)
        m_o.debug->write("Loading Show Sequence " + entry.exportFile.string() + "\n\n");
    entry.loaded = false;
    // A song changed since its compile is left out rather than played wrong.
    if (readable(entry.exportFile.string() + ".sha256")) {
        if (const auto ok = verifyIdataFile(entry.exportFile); !ok) {
            reporter.log(ok.error() + " - Song Skipped");
            return true;
        }
    }
    const auto song = readIdataFile(entry.exportFile);
    if (!song) {
        reporter.reportError(song.error());
        return false;
    }
    if (song->audioFile.empty()) {
        reporter.reportError(kNoPcmName);
        return false;
    }
    entry.audioFile = findAudio(song->audioFile);
    reporter.log(entry.audioFile.stem().string());
    entry.rdsText = song->rdsText;
    entry.adapter = song->nic;
    entry.timeCells = song->numberOfTimeCells;
    reporter.log("Number Time Tics " + std::to_string(song->numberOfTimeCells));
    entry.resolutionCode = showResolutionCode(song->milliSecPerTimeUnit);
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
        reporter.reportError(kTooManyUniverses);
        return false;
    }
    SongCacheWriter cache(songCacheFile(m_o.cacheFolder, entry.index));
    if (!cache.open()) {
        reporter.reportError(kCacheOpenError);
        return false;
    }
    entry.universes.clear();
    for (std::size_t u = 0; u < song->universes.size(); ++u) {
        const auto& su = song->universes[u];
        ShowUniverse out;
        out.universeNumber = su.number;
        reporter.log("Universe #" + std::to_string(su.number));
        const auto transport = showTransportCode(su.transport);
        reporter.log("Transport " + su.transport);
        if (!transport) {
            reporter.reportError(kUnknownTransport);
            return false;
        }
        out.transport = *transport;
        out.comPort = su.comPort;
        out.baud = static_cast<std::uint32_t>(std::strtoul(su.baud.c_str(), nullptr, 10));
        out.parity = showParityCode(su.parity);
        out.stopBits = showStopCode(su.stop);
        out.protocol = showProtocolCode(su.protocol);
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
                reporter.reportError(kBadChannelNumber);
                return false;
            }
            seen[ch.channelNumber - 1] = true;
            if (!cache.append(static_cast<std::uint32_t>(u), ch.channelNumber - 1, ch.levels, error)) {
                reporter.reportError(error);
                return false;
            }
        }
        for (std::uint32_t c = 0; c < su.channelsInUniverse; ++c) {
            if (!seen[c] && !cache.append(static_cast<std::uint32_t>(u), c, {}, error)) {
                reporter.reportError(error);
                return false;
            }
        }
        entry.universes.push_back(std::move(out));
    }
    if (!cache.commit()) {
        reporter.reportError(kCacheHeaderWriteError);
        return false;
    }
    entry.loaded = true;
    return true;
}

} // namespace vxo
