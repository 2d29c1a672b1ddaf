#pragma once

#include "model/ChannelTable.h"
#include "model/EffectData.h"
#include "model/GuidKey.h"
#include "model/MyDocument.h"
#include "model/SequenceTables.h"
#include "support/Clock.h"
#include "support/TraceWriter.h"
#include "support/UserPrompts.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

inline constexpr std::string_view kAppIdentity = "VXO.AppID.NoVersion";
inline constexpr std::string_view kVersionText = "VXO Version 11.H";
inline constexpr std::string_view kFileNameError = "Error Obtaining Complete File Name";
inline constexpr std::string_view kSaveBeforeExitQuestion = "Do You Want to SAVE Your Work before Exiting?";
inline constexpr std::string_view kAlreadyActiveSequence =
    "There is already an Active Sequence\r\n\r\nPlease shut VXO Down and Start Again to load a New Sequence";

// The folders below the home folder, made at every start.
inline constexpr std::string_view kHomeSubfolders[] = {"Library", "DimmingCurves", "ExportIFiles",
                                                       "NutCracker"};

// A sequence path split into its parts.
struct SequencePath {
    std::filesystem::path folder;
    std::string baseName;
    std::string extension;
};

// Splits at the last separator ('/' or '\') and the last '.' after it; nullopt when the path
// has no folder part, no extension or no base name.
std::optional<SequencePath> splitSequencePath(std::string_view fullPath);

// The home (data) folder: the --home option, else $VXO_HOME, else ~/VXO.
std::filesystem::path chooseHomeFolder(const std::optional<std::string>& option);

// What one process holds about the sequence it works on: the folders, the document, the
// channel table, the process-wide flags and the services every command uses. Built by main
// and passed by reference; nothing here is global.
class Session {
public:
    Session(std::filesystem::path homeFolder, const Clock& clock, UserPrompts& prompts);

    const Clock& clock() const { return m_clock; }
    UserPrompts& prompts() { return m_prompts; }

    MyDocument& document() { return m_document; }
    const MyDocument& document() const { return m_document; }
    ChannelTable& channels() { return m_channels; }
    const ChannelTable& channels() const { return m_channels; }
    SequenceTables& tables() { return m_tables; }
    const SequenceTables& tables() const { return m_tables; }
    ProcessFlags& flags() { return m_flags; }
    const ProcessFlags& flags() const { return m_flags; }
    KeyGenerator& keys() { return m_keys; }

    const std::filesystem::path& homeFolder() const { return m_home; }
    std::filesystem::path homeSubfolder(std::string_view name) const { return m_home / name; }
    // Creates Library, DimmingCurves, ExportIFiles and NutCracker below home; existing ones stay.
    bool createHomeFolders();

    // The folder files without a folder of their own go to: the sequence's once one is
    // active, the home folder before.
    const std::filesystem::path& workingFolder() const {
        return m_sequenceFolder.empty() ? m_home : m_sequenceFolder;
    }
    const std::filesystem::path& sequenceFolder() const { return m_sequenceFolder; }
    const std::string& baseName() const { return m_baseName; }

    // Makes the folder of a sequence file the working folder and remembers its base name.
    // Shows "Error Obtaining Complete File Name" and changes nothing when the path cannot be split.
    bool activateSequenceFolder(std::string_view fullPath);
    // Forgets the sequence folder and base name (after a load that failed).
    void unbindSequence();
    // The name of a store file bound to the sequence: "<base>_<name>" in the sequence folder.
    std::filesystem::path storeFile(std::string_view recordName) const;

    bool storeOpen() const { return m_storeOpen; }
    void setStoreOpen(bool open) { m_storeOpen = open; }

    // A fresh key; every new key marks the sequence modified.
    GuidKey newKey();
    // A cleared effect record with a fresh key.
    EffectData newEffect();
    // Add channel; shows the limit message and returns nullptr when the table is full.
    RawChan* addChannel(const ChannelSpec& spec);
    // Changes the cell length; shows the refusal while channels exist.
    bool setResolution(std::uint16_t units25ms);

    // Appends a line to the network trace file of the working folder.
    void writeTrace(std::string_view message);

    // What closing asks of the parts that exist: each is optional.
    struct CloseSteps {
        std::function<bool()> saveSequence; // Save; false when it failed
        std::function<bool()> newSequence;  // New Sequence when no name is set yet; false when cancelled
        std::function<void()> stopPlayback;
        std::function<void()> closeStore;
    };
    // Runs the close sequence. False when the close is ignored: a save is running, or the
    // save the user asked for failed or was cancelled.
    bool close(const CloseSteps& steps);

private:
    const Clock& m_clock;
    UserPrompts& m_prompts;
    std::filesystem::path m_home;
    std::filesystem::path m_sequenceFolder;
    std::string m_baseName;
    bool m_storeOpen = false;
    MyDocument m_document;
    ChannelTable m_channels;
    SequenceTables m_tables;
    ProcessFlags m_flags;
    KeyGenerator m_keys;
    TraceWriter m_trace;
};

} // namespace vxo
