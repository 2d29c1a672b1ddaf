#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vxo {

class Session;
class EffectStore;
class Progress;

inline constexpr std::string_view kNotVxoFile = "FILE Selected is not an VXO file";
inline constexpr std::string_view kUnableToOpenVxo = "Unable to Open VXO File";
inline constexpr std::string_view kBadInitialHeader = "Error Reading Initial Header of VXO File";
inline constexpr std::string_view kUnknownInitialHeader = "Error - Unknown Initial Header of VXO File";
inline constexpr std::string_view kSequenceAlreadyLoaded =
    "There is a Sequence Already Loaded\r\n\r\nPlease Exit and then re-Execute VXO";
inline constexpr std::string_view kUnableToOpenSequence = "Unable to Open Sequence";
inline constexpr std::string_view kLoadReadError = "Read Error during VXO Loading Operation";
inline constexpr std::string_view kEffectsFromFileQuestion =
    "Using This LOAD Option should ONLY be used\r\n\r\nWhen your Database Needs to be Created from Data "
    "within "
    "the VXO File\r\n\r\nContinue to LOAD?";
inline constexpr std::string_view kUnableToSave = "Unable to Save Sequence";
inline constexpr std::string_view kSaveComplete = "Save Complete";
inline constexpr std::string_view kIdentifySequenceName = "Please Identify the Sequence Name";
inline constexpr std::string_view kIdentifyNewSequenceName = "Please Identify the Location NEW Sequence Name";
inline constexpr std::string_view kSequenceFileFilter = "VXO Sequence Files (*.vxo)";
// Told after a plain open found no effects database and made one from the file's effects.
inline constexpr std::string_view kStoreMadeFromFile =
    "No Effects DataBase was Found for this Sequence\r\n\r\nIt was Created from the ";
inline constexpr std::string_view kStoreMadeFromFileEnd = " Effects Saved in the VXO File";

enum class OpenVariant {
    Plain,
    RebuildIndex,    // the store's indexes are rebuilt before use
    EffectsFromFile, // the effects database is refilled from the file's effect blocks
};

// Opens a sequence file chosen by the user: checks the name and first bytes, then loads the
// binary form (or the XML form). On failure the message has been shown and the session holds
// no loaded sequence, so closing the program saves nothing over the file.
bool openSequence(Session& session, EffectStore& store, Progress& progress, std::string_view path,
                  OpenVariant variant = OpenVariant::Plain);

// Starts a new sequence at the chosen path: binds the folder and the store, marks it loaded
// and saves (which writes nothing until a song or a silent track is attached).
bool newSequence(Session& session, EffectStore& store, Progress& progress, std::string_view chosenPath);

enum class SaveResult {
    Saved,
    NothingToSave, // no song attached yet, or a save is already running
    NeedsName,     // the sequence has no path yet: run New Sequence
    Failed,        // the message has been shown; the previous file is untouched
};

// Saves to the sequence path; the previous file stays as "<path>.<day>_<seconds>.vxo1".
SaveResult saveSequence(Session& session, EffectStore& store, Progress& progress);
// Writes a copy under a new name (".vxo" is put after its base name); the open sequence stays
// bound to its own path and store.
SaveResult saveSequenceAs(Session& session, EffectStore& store, Progress& progress, std::string_view newPath);

// The backup name a save made at this moment gives the previous file; a serial above 0 names
// the second, third ... backup of the same second ("<path>.<day>_<seconds>_<serial>.vxo1").
std::filesystem::path backupNameFor(const std::filesystem::path& sequencePath, int dayNumber, int seconds,
                                    int serial = 0);

// The copy of unsaved work written when the program is told to end: "<path>.recovered".
std::filesystem::path recoveryCopyFor(const std::filesystem::path& sequencePath);
inline constexpr std::string_view kOpenRecoveryCopy =
    "VXO was Ended before your Last Changes to this Sequence were Saved\r\n\r\nA Recovery Copy of them "
    "was Kept\r\n\r\nOpen the Recovery Copy?";
inline constexpr std::string_view kRecoveryCopyNotUsed =
    "Unable to make the Recovery Copy the Sequence File\r\n\r\nThe Sequence File is Opened as it was";
// Writes the sequence to its recovery copy, as a save writes (no backup, nothing said on
// success, the modified flag left alone). NothingToSave without a song or a sequence path.
SaveResult saveRecoveryCopy(Session& session, EffectStore& store, Progress& progress);
// Makes the recovery copy the sequence file; the file it replaces is kept as a backup. False
// (and the message shown) when the files could not be renamed.
bool adoptRecoveryCopy(Session& session, const std::filesystem::path& sequencePath);

// After a failed load: empties the session, closes the store and unbinds the folder, so the
// next New or Open starts clean and closing saves nothing.
void abandonLoad(Session& session, EffectStore& store);

} // namespace vxo
