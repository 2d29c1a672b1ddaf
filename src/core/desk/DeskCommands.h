#pragma once

#include "audio/SongFiles.h"
#include "seqfile/SequenceFile.h"
#include "store/StoreMaintenance.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vxo {

class EffectStore;
class FileChooser;
class Progress;
class Session;

inline constexpr std::string_view kLengthenQuestion =
    "If you Continue - You will Lengthen your Sequence and Audio File\r\n\r\nDo You Wish to Continue";
inline constexpr std::string_view kAbsolutelySure = "Are you Absolutely SURE?";
inline constexpr std::string_view kLoadAudioFirst =
    "Please Load your Audio File First so we can acquire the proper "
    "array sizes\r\n\r\nOr State that No Audio is to be Used";
inline constexpr std::string_view kResolutionFirst =
    "Make sure you have selected the Resolution (25, 50, 100 msec) prior to adding Channels.\nAfterwards - "
    "you will "
    "not be able to change it.";

// What the desktop's File and Audio File commands do, apart from their windows: the refusals,
// the file choices, the core calls and the order they run in. The main window calls these.
class DeskCommands {
public:
    DeskCommands(Session& session, EffectStore& store, Progress& progress, FileChooser& files);

    // Open, Open and rebuild, Open with the file's effects: refused when a sequence is loaded,
    // ignored in show mode or while a load runs. Loads the song when the sequence has one.
    bool open(OpenVariant variant);
    // The same for a file already named (the sequence given at start), with the same refusals.
    bool openFile(const std::filesystem::path& file, OpenVariant variant);
    // The New Sequence command: asks for the name, binds the folder and the store, saves.
    // False when the user cancelled or it failed.
    bool newSequence();
    // Runs New Sequence when no sequence is loaded; false when that did not give one.
    bool ensureSequence();
    // Save; a sequence without a name runs New Sequence instead.
    SaveResult save();
    SaveResult saveAs();
    std::optional<PurgeResult> purge();

    // The song of the sequence just opened, as played and drawn.
    std::optional<LoadedSong> loadSequenceSong();
    // "No Audio used in this Sequence" once the length is known.
    std::optional<LoadedSong> attachSilentTrack(std::uint32_t minutes, std::uint32_t seconds,
                                                std::uint32_t milliseconds);
    // "Lengthen Audio with Silence": askLength gives the milliseconds of silence (nullopt or 0 ends
    // the command). True when the song was lengthened and saved: the program must now close.
    bool lengthenSong(const std::function<std::optional<std::uint32_t>()>& askLength);

    // "Shorten Audio - Cut Tail OFF": needs channels and a song; after the three questions cuts
    // the song and the sequence at the green (loop-end) mark. True when the program must now
    // close (every path past the questions ends the program).
    bool shortenSong();

    // "Manage Raw Channels" before its dialog: needs a song and a loaded sequence, and warns
    // about the resolution before the first channel. False when the dialog must not open.
    bool beforeChannelManager();
    // After the dialog: when channels were removed, says so and saves. True when the program
    // must now close to restructure (not when the save failed or was cancelled).
    bool afterChannelManager();
    // After "Automated three channel to RGB Conversion" converted this many rows: when any,
    // the outputs must be validated again; says so and saves. True when the program must now
    // close.
    bool afterRgbConversion(int converted);

    // The main window's close: the save question (Save, or New Sequence without a name), stop
    // playback, close the store. False when the close is ignored (a save is running).
    bool close(const std::function<void()>& stopPlayback);

    // The program was told to end (a signal): unsaved work goes to the sequence's recovery copy
    // and the modified flag is cleared, so the close that follows asks nothing. False while a
    // load or save runs: try again once it has finished.
    bool keepRecoveryCopy();

private:
    // Before an open: a recovery copy beside the sequence is offered (Yes makes it the sequence
    // file, the old file kept as a backup; No deletes it).
    void offerRecoveryCopy(const std::filesystem::path& file);
    // True when Open may not run now (any reason has been shown).
    bool openRefused();
    // Says why, saves, and clears the modified flag: true when the program may now close.
    bool shutDownAfterRestructure(std::string_view why);

    Session& m_session;
    EffectStore& m_store;
    Progress& m_progress;
    FileChooser& m_files;
};

} // namespace vxo
