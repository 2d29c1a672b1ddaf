#include "show/TriggerEditor.h"

#include "channels/ChannelManager.h"
#include "show/ShowNetwork.h"

#include <algorithm>

namespace vxo {

TriggerManagement::TriggerManagement(const TriggerList& list, Mode mode, GuidKey preselected) : m_mode(mode) {
    for (const auto& t : list.triggers()) {
        Row r{t.key, t.eventName, t.file, t.commandArgs, t.playerId == 0 ? kExecutePlayerId : t.playerId,
              t.playerDelay, t.playerStop != 0};
        if (preselected != 0 && t.key == preselected)
            m_selected = m_rows.size();
        m_rows.push_back(std::move(r));
    }
}

std::string TriggerManagement::fileHeading() const {
    return m_mode == Mode::Execute ? "File to Execute (EXE or BAT)" : "Video File to Play at Player";
}

bool TriggerManagement::visible(std::size_t row) const {
    const Row& r = m_rows.at(row);
    if (r.key == 0)
        return false;
    const bool execute = r.playerId == kExecutePlayerId;
    return m_mode == Mode::Execute ? execute : !execute;
}

void TriggerManagement::addNew(GuidKey key) {
    Row r;
    r.key = key;
    r.playerId = m_mode == Mode::Execute ? kExecutePlayerId : 0;
    m_rows.push_back(std::move(r));
}

void TriggerManagement::select(std::size_t row) {
    m_selected.reset();
    if (row >= m_rows.size())
        return;
    const Row& r = m_rows[row];
    if (!r.eventName.empty() && (m_mode == Mode::Player || !r.file.empty()))
        m_selected = row;
}

void TriggerManagement::chooseFile(std::size_t row, UserPrompts& prompts, FileChooser& chooser,
                                   const std::filesystem::path& currentFolder) {
    if (m_mode != Mode::Execute || row >= m_rows.size())
        return;
    if (!m_rows[row].file.empty() && prompts.askYesNo(kTriggerChangeFile) != Answer::Yes)
        return;
    FileRequest req;
    req.kind = FileRequest::Kind::Open;
    req.filter = "File to Execute (*.*)";
    req.startFolder = currentFolder;
    if (auto chosen = chooser.choose(req))
        m_rows[row].file = chosen->string();
}

void TriggerManagement::removeSelected() {
    if (!m_selected)
        return;
    m_rows[*m_selected].key = 0;
    m_selected.reset();
}

void TriggerManagement::deleteRow(std::size_t row, UserPrompts& prompts) {
    if (row >= m_rows.size() || prompts.askYesNo(kTriggerDeleteQuestion) != Answer::Yes)
        return;
    m_rows[row].key = 0;
    m_selected.reset();
}

std::optional<GuidKey> TriggerManagement::ok(UserPrompts& prompts, TriggerList& list) const {
    for (const Row& r : m_rows) {
        if (r.key == 0)
            continue;
        if (m_mode == Mode::Execute || !r.playerStop) {
            if (r.eventName.empty() || r.file.empty()) {
                prompts.message(kTriggerNameOrFileMissing);
                return std::nullopt;
            }
        } else if (r.eventName.empty()) {
            prompts.message(kTriggerNameMissing);
            return std::nullopt;
        }
        if (m_mode == Mode::Player) {
            if (r.playerId == 0) {
                prompts.message(kTriggerPlayerMissing);
                return std::nullopt;
            }
            const bool inRange = r.playerId == kExecutePlayerId || (r.playerId >= 1 && r.playerId <= 10) ||
                                 (r.playerId == 100 && r.playerStop);
            if (!inRange) {
                prompts.message(kTriggerPlayerRange);
                return std::nullopt;
            }
        }
    }
    // Each row goes in at the front, so the list ends in reverse row order.
    list.clear();
    for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
        if (it->key == 0)
            continue;
        TriggerEvent t;
        t.key = it->key;
        t.eventName = it->eventName;
        t.file = it->file;
        t.commandArgs = it->commandArgs;
        t.playerId = it->playerId == kExecutePlayerId ? 0 : it->playerId;
        t.playerDelay = it->playerDelay;
        t.playerStop = it->playerStop ? 1 : 0;
        list.append(std::move(t));
    }
    return m_selected ? m_rows[*m_selected].key : GuidKey{0};
}

std::optional<std::uint32_t> triggerStartCovering(const CellKeys& cells, std::uint32_t cell) {
    if (cell >= cells.size())
        return std::nullopt;
    for (std::uint32_t back = 0; back <= 9 && back <= cell; ++back)
        if (cells.at(cell - back) != 0)
            return cell - back;
    return std::nullopt;
}

bool isTriggerChannel(const RawChan& channel) {
    return channel.h_LightingSegment == 0 && channel.h_SegmentChannel == 0 && channel.h_SpecialChannel == kTrigger;
}

TriggerPlacement findTriggerPlacement(RawChan& channel, const TriggerList& list, std::uint32_t cell) {
    TriggerPlacement p;
    p.start = triggerStartCovering(channel.ChanEffects, cell);
    if (!p.start)
        return p;
    const GuidKey key = channel.ChanEffects.at(*p.start);
    if (const TriggerEvent* t = list.find(key)) {
        p.preselected = key;
        p.mode = t->playerId != 0 ? TriggerManagement::Mode::Player : TriggerManagement::Mode::Execute;
    } else {
        channel.ChanEffects.set(*p.start, 0); // a key of no trigger
    }
    return p;
}

bool applyTriggerPlacement(RawChan& channel, const TriggerPlacement& p, std::uint32_t cell, GuidKey output) {
    if (p.preselected != 0) {
        if (output == p.preselected)
            return false;
        channel.ChanEffects.set(*p.start, output);
        return true;
    }
    if (output == 0)
        return false;
    channel.ChanEffects.set(p.start.value_or(cell), output);
    return true;
}

VideoStartShow::VideoStartShow(const VideoStartData& videos, int loadPlay, int playBegin)
    : delayLoadPlay(loadPlay), delayPlayBegin(playBegin) {
    for (std::size_t i = 0; i < VideoStartData::kPlayers; ++i)
        m_rows[i].fileName = videos.fileName[i];
}

bool VideoStartShow::ok(VideoStartData& videos) const {
    bool filled = false;
    videos = {};
    for (std::size_t i = 0; i < VideoStartData::kPlayers; ++i) {
        if (!m_rows[i].remove && m_rows[i].fileName.size() > 4) {
            videos.fileName[i] = m_rows[i].fileName;
            filled = true;
        }
    }
    return filled;
}

TestPlayer::TestPlayer(const PlayerAddressTable& players) {
    const auto all = players.snapshot();
    for (unsigned p = 1; p <= PlayerAddressTable::kPlayers; ++p) {
        if (all[p - 1].empty())
            continue;
        m_rows.push_back("Player " + std::to_string(p) + " @ " + all[p - 1]);
        m_players.push_back(p);
    }
}

bool TestPlayer::press(Button b, std::optional<std::size_t> row, PlayerMessenger& messenger) const {
    if (!row || *row >= m_players.size() || video.size() < 4)
        return false;
    static constexpr std::uint8_t kZeros[5] = {};
    switch (b) {
    case Button::LoadAndPlay:
        return messenger.send(m_players[*row], kPlayerLoadAndPlay, video);
    case Button::Play:
        return messenger.sendBytes(m_players[*row], kPlayerPlay, kZeros);
    case Button::Stop:
        return messenger.sendBytes(m_players[*row], kPlayerStop, kZeros);
    }
    return false;
}

} // namespace vxo
