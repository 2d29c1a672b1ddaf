/*
 * Runs the desktop's File and Audio File commands against one Session, EffectStore, Progress and
 * FileChooser held by reference: each method checks the session's flags (show mode, loading,
 * saving) and document state, asks the user through the session's prompts or the chooser, then
 * calls the core sequence functions. open and openFile share openRefused and offer a recovery copy
 * before loading. save falls back to newSequence when the sequence has no name, and the lengthen,
 * shorten and restructure paths are built on save. close passes the save, new-sequence, stop and
 * store-close steps to Session::close as callbacks.
 */
#include "desk/DeskCommands.h"

#include "channels/ChannelManager.h"
#include "channels/RgbConversion.h"
#include "editor/ShortenSequence.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/FileChooser.h"
#include "support/Progress.h"

namespace vxo {

DeskCommands::DeskCommands(Session& session, EffectStore& store, Progress& progress, FileChooser& files)
    : m_session(session), m_store(store), m_progress(progress), m_files(files) {}

// True means refused: show mode and a running load refuse without a message, and only a loaded
// sequence shows one.
bool DeskCommands::openRefused() {
    if (m_session.flags().showMode || m_session.flags().loading)
        return true;
    if (m_session.document().sequenceLoaded) {
        m_session.prompts().message(kAlreadyActiveSequence);
        return true;
    }
    return false;
}

bool DeskCommands::open(OpenVariant variant) {
    if (openRefused())
        return false;
    // A cancelled chooser gives an empty optional, so open returns false without reaching
    // openFile, which runs openRefused again before loading.
    const auto chosen = m_files.choose(
        {FileRequest::Kind::Open, std::string(kSequenceFileFilter), m_session.workingFolder()});
    return chosen && openFile(*chosen, variant);
}

bool DeskCommands::openFile(const std::filesystem::path& file, OpenVariant variant) {
    if (openRefused())
        return false;
    // Runs before openSequence, so a Yes here changes the file at this path before it is read.
    offerRecoveryCopy(file);
    if (!openSequence(m_session, m_store, m_progress, file.string(), variant))
        return false;
    // The song's load result is not checked: the open counts as done even when loadSequenceSong
    // gives nullopt.
    if (m_session.document().songPresent)
        loadSequenceSong();
    return true;
}

void DeskCommands::offerRecoveryCopy(const std::filesystem::path& file) {
    const std::filesystem::path copy = recoveryCopyFor(file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(copy, ec))
        return;
    if (m_session.prompts().askYesNo(kOpenRecoveryCopy) == Answer::Yes) {
        adoptRecoveryCopy(m_session, file);
        return;
    }
    // Any answer but Yes deletes the copy; a failed removal is left in ec and ignored.
    std::filesystem::remove(copy, ec);
}

bool DeskCommands::keepRecoveryCopy() {
    if (m_session.flags().saving || m_session.flags().loading)
        return false;
    if (m_session.flags().modified)
        saveRecoveryCopy(m_session, m_store, m_progress);
    // Cleared whether or not a recovery copy was needed, so the close that follows asks nothing.
    m_session.flags().modified = false;
    return true;
}

bool DeskCommands::newSequence() {
    if (m_session.flags().showMode)
        return false;
    if (m_session.document().sequenceLoaded) {
        m_session.prompts().message(kAlreadyActiveSequence);
        return false;
    }
    // The message comes before the chooser, so the user knows the save dialog names the new
    // sequence.
    m_session.prompts().message(kIdentifySequenceName);
    const auto chosen = m_files.choose(
        {FileRequest::Kind::Save, std::string(kSequenceFileFilter), m_session.workingFolder()});
    if (!chosen)
        return false;
    return vxo::newSequence(m_session, m_store, m_progress, chosen->string());
}

bool DeskCommands::ensureSequence() {
    // Short-circuits: newSequence runs only when no sequence is loaded.
    return m_session.document().sequenceLoaded || newSequence();
}

SaveResult DeskCommands::save() {
    if (m_session.flags().showMode)
        return SaveResult::NothingToSave;
    const SaveResult r = saveSequence(m_session, m_store, m_progress);
    // A cancelled New Sequence maps to Failed, not NothingToSave, because newSequence only returns
    // a bool.
    if (r == SaveResult::NeedsName)
        return newSequence() ? SaveResult::Saved : SaveResult::Failed;
    return r;
}

SaveResult DeskCommands::saveAs() {
    if (m_session.flags().showMode || !m_session.document().sequenceLoaded)
        return SaveResult::NothingToSave;
    m_session.prompts().message(kIdentifyNewSequenceName);
    const auto chosen = m_files.choose(
        {FileRequest::Kind::Save, std::string(kSequenceFileFilter), m_session.workingFolder()});
    if (!chosen)
        return SaveResult::NothingToSave;
    return saveSequenceAs(m_session, m_store, m_progress, chosen->string());
}

std::optional<PurgeResult> DeskCommands::purge() {
    // nullopt means the purge did not run (show mode or a closed store), unlike a PurgeResult from
    // a run.
    if (m_session.flags().showMode || !m_store.isOpen())
        return std::nullopt;
    return purgeUnusedEffects(m_store, m_session.channels(), m_session.prompts(), m_progress);
}

std::optional<LoadedSong> DeskCommands::loadSequenceSong() {
    SongLoad how;
    how.filtered = m_session.document().filterMode != 0;
    // Called only if loadSong needs the PCM file; it captures this, so it must not outlive the
    // DeskCommands.
    how.askForPcm = [this](std::string_view filter) {
        return m_files.choose({FileRequest::Kind::Open, std::string(filter), m_session.workingFolder()});
    };
    return loadSong(m_session, how);
}

std::optional<LoadedSong> DeskCommands::attachSilentTrack(std::uint32_t minutes, std::uint32_t seconds,
                                                          std::uint32_t milliseconds) {
    auto song = createSilentTrack(m_session, minutes, seconds, milliseconds);
    // The sequence now has something to save: closing must ask, or a new sequence is lost.
    if (song)
        m_session.flags().modified = true;
    return song;
}

bool DeskCommands::lengthenSong(const std::function<std::optional<std::uint32_t>()>& askLength) {
    if (m_session.flags().showMode || m_session.channels().size() == 0 || !m_session.document().songPresent)
        return false;
    UserPrompts& prompts = m_session.prompts();
    if (prompts.askYesNo(kLengthenQuestion) != Answer::Yes ||
        prompts.askYesNo(kAbsolutelySure) != Answer::Yes)
        return false;
    const std::optional<std::uint32_t> ms = askLength();
    // Both nullopt and zero milliseconds end the command before anything is saved.
    if (!ms || *ms == 0)
        return false;
    // Saved once before lengthening and once after; when lengthenSequenceBy returns 0 the first
    // save is kept and false is returned.
    if (save() != SaveResult::Saved)
        return false;
    if (lengthenSequenceBy(m_session, *ms) == 0)
        return false;
    return save() == SaveResult::Saved;
}

bool DeskCommands::shortenSong() {
    if (m_session.flags().showMode || m_session.channels().size() == 0 || !m_session.document().songPresent)
        return false;
    UserPrompts& prompts = m_session.prompts();
    for (std::string_view q : {kShortenQuestion, kPlaceGreenMark, kAbsolutelySure})
        if (prompts.askYesNo(q) != Answer::Yes)
            return false;
    // The loop-end time unit; 0 means the green mark was never set, which still returns true
    // because every path past the questions ends the program.
    const std::uint32_t mark = m_session.document().h_AudioPlayMarkTimeUnitPosLoopEnd;
    if (mark == 0) {
        prompts.message(kGreenMarkNotSet);
        return true;
    }
    // The second save runs only when the first one saved and the cut returned nonzero; its result
    // is not checked.
    if (save() == SaveResult::Saved && shortenSequenceAt(m_session, m_store, mark) != 0)
        save();
    return true;
}

bool DeskCommands::close(const std::function<void()>& stopPlayback) {
    Session::CloseSteps steps;
    steps.saveSequence = [this] {
        // Without a song there is nothing a save could write: that is no reason to stay open.
        return save() != SaveResult::Failed;
    };
    steps.newSequence = [this] {
        return newSequence();
    };
    steps.stopPlayback = stopPlayback;
    steps.closeStore = [this] {
        m_store.close();
    };
    return m_session.close(steps);
}

bool DeskCommands::beforeChannelManager() {
    if (m_session.flags().showMode)
        return false;
    const MyDocument& doc = m_session.document();
    if (!doc.songPresent || !doc.sequenceLoaded) {
        m_session.prompts().message(kLoadAudioFirst);
        return false;
    }
    // Only a warning: an empty channel list still lets the dialog open.
    if (m_session.channels().empty())
        m_session.prompts().message(kResolutionFirst);
    return true;
}

bool DeskCommands::afterChannelManager() {
    // Nothing was removed, so no save and no shutdown.
    if (!m_session.flags().channelsRemoved)
        return false;
    return shutDownAfterRestructure(kShutDownAfterRemoval);
}

bool DeskCommands::afterRgbConversion(int converted) {
    // Zero or a negative count does nothing and leaves the validation flag as it was.
    if (converted <= 0)
        return false;
    m_session.document().OutPutsValidated_ReadyForTransmission = 0;
    m_session.flags().channelsChanged = true;
    return shutDownAfterRestructure(kMustShutDownForRgb);
}

bool DeskCommands::shutDownAfterRestructure(std::string_view why) {
    m_session.prompts().message(why);
    // Closing after a failed or cancelled save would throw the work away: stay open, still
    // modified, so the user can save again.
    if (save() != SaveResult::Saved)
        return false;
    // Cleared only after a Saved result, so a later close does not ask again.
    m_session.flags().modified = false;
    return true;
}

} // namespace vxo
