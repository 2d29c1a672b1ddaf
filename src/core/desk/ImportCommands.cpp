/*
 * Runs the two sequence imports and the label-track import around the importers themselves. Each
 * one checks the session, asks the file chooser for a file, checks the path and its upper-cased
 * extension, then hands the file to the matching importer. Both sequence imports share
 * beforeImport, whose refusals run in a fixed order. Show mode, a load in progress and a cancelled
 * chooser refuse silently; the others show a message. A Vixen import marks the session modified
 * unless cancelled, while an LOR import that made RGB channels saves and asks the caller to close.
 */
#include "desk/ImportCommands.h"

#include "audio/SongImport.h"
#include "desk/DeskCommands.h"
#include "import/ImportMessages.h"
#include "import/LabelImport.h"
#include "import/VixenImport.h"
#include "model/RawChan.h"
#include "session/Session.h"
#include "support/FileChooser.h"

namespace vxo {

ImportCommands::ImportCommands(DeskCommands& desk, Session& session, EffectStore& store, Progress& progress,
                               FileChooser& files)
    : m_desk(desk), m_session(session), m_store(store), m_progress(progress), m_files(files) {}

std::optional<std::filesystem::path> ImportCommands::beforeImport(std::string_view notNewMessage,
                                                                  std::string_view filter,
                                                                  std::string_view extension,
                                                                  std::string_view wrongExtension) {
    UserPrompts& prompts = m_session.prompts();
    // Show mode and a load in progress refuse without a message, before anything is shown or
    // chosen.
    if (m_session.flags().showMode)
        return std::nullopt;
    // A session with two or more channels is refused with the caller's not-new message; zero or
    // one channel passes.
    if (m_session.channels().size() >= 2) {
        prompts.message(notNewMessage);
        return std::nullopt;
    }
    if (!m_session.document().songPresent) {
        prompts.message(kLoadAudioFirst);
        return std::nullopt;
    }
    if (m_session.flags().loading)
        return std::nullopt;
    FileRequest request;
    request.filter = std::string(filter);
    request.startFolder = m_session.workingFolder();
    // Cancelling the chooser gives no path and abandons the command quietly.
    const auto chosen = m_files.choose(request);
    if (!chosen)
        return std::nullopt;
    // The whole path must split into sequence parts, or it is refused before its extension is
    // looked at.
    if (!splitSequencePath(chosen->string())) {
        prompts.message(kFileNameError);
        return std::nullopt;
    }
    // The extension is compared with the caller's upper-case one, so with "VIX" a file ending .vix
    // passes.
    if (upperExtension(*chosen) != extension) {
        prompts.message(wrongExtension);
        return std::nullopt;
    }
    // ensureSequence runs only after every check on the file has passed, and its failure abandons
    // the import.
    if (!m_desk.ensureSequence())
        return std::nullopt;
    return chosen;
}

ImportCommands::Outcome ImportCommands::importVixenFile() {
    const auto file = beforeImport(kVixenNeedsNewSequence, kVixenFileFilter, "VIX", kNotVixFile);
    if (!file)
        return {};
    Outcome out;
    out.report = importVixen(m_session, m_store, m_progress, m_files, *file);
    // A cancelled import leaves the modified flag as it was.
    if (!out.report->cancelled)
        m_session.flags().modified = true;
    return out;
}

ImportCommands::Outcome ImportCommands::importLorFile(Ranmar& rng, const AskLorResolution& askResolution) {
    const auto file = beforeImport(kLorNeedsNewSequence, kLorFileFilter, "LMS", kNotLorFile);
    if (!file)
        return {};
    Outcome out;
    out.report = importLor(m_session, m_store, m_progress, rng, askResolution, *file);
    // A cancel or zero RGB channels returns the report as it is, with no save and no close.
    if (out.report->cancelled || out.report->rgbChannelsMade == 0)
        return out;
    // The merged channels' outputs must be laid out again: save and start afresh.
    m_session.prompts().message(kMustShutDownForLorRgb);
    if (m_desk.save() != SaveResult::Saved)
        return out; // still modified: the user can save and close
    // The flag is cleared only after a successful save, and mustClose tells the caller to close.
    m_session.flags().modified = false;
    out.mustClose = true;
    return out;
}

std::optional<ImportReport> addLabelTrack(Session& session, EffectStore& store, FileChooser& files,
                                          RawChan* channel) {
    // These refusals are silent: no open store, no channel under the menu, or show mode.
    if (!session.storeOpen() || !channel || session.flags().showMode)
        return std::nullopt;
    // Only a channel whose h_SpecialChannel is 2 takes labels; any other value gets
    // kNotWordChannel.
    if (channel->h_SpecialChannel != 2) {
        session.prompts().message(kNotWordChannel);
        return std::nullopt;
    }
    FileRequest request;
    request.filter = std::string(kLabelFileFilter);
    request.startFolder = session.workingFolder();
    const auto chosen = files.choose(request);
    if (!chosen)
        return std::nullopt;
    if (!splitSequencePath(chosen->string())) {
        session.prompts().message(kFileNameError);
        return std::nullopt;
    }
    // Label files need the TXT extension, compared upper-cased like the sequence imports.
    if (upperExtension(*chosen) != "TXT") {
        session.prompts().message(kNotTxtFile);
        return std::nullopt;
    }
    return importLabels(session, store, *channel, *chosen);
}

} // namespace vxo
