#pragma once

#include "CliPrompts.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {
class Application;
class EffectStore;
}

namespace vxo::cli {

// What a command works with. Results go to out, messages and progress to err.
struct Context {
    Application& app; // the store, the output engine and the sound device of this run
    Session& session;
    CliPrompts& prompts;
    std::ostream& out;
    std::ostream& err;
};

struct Command {
    std::string_view name;
    std::string_view usage;   // arguments after the name
    std::string_view summary; // one line for --help
    int (*run)(Context& ctx, const std::vector<std::string>& words);
    // For completion: the words that pick what the command does ("song filter"), and the
    // options it takes that its usage line leaves to "[options]"; both space-separated.
    std::string_view actions = {};
    std::string_view moreOptions = {};
    // A command that needs no data folder runs instead of run, before anything is made on disk.
    int (*runAlone)(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) = nullptr;
};

const std::vector<Command>& commands();

int runFolders(Context& ctx, const std::vector<std::string>& words);
int runNew(Context& ctx, const std::vector<std::string>& words);
int runInfo(Context& ctx, const std::vector<std::string>& words);
int runSaveAs(Context& ctx, const std::vector<std::string>& words);
int runPurge(Context& ctx, const std::vector<std::string>& words);
int runSong(Context& ctx, const std::vector<std::string>& words);
int runLevels(Context& ctx, const std::vector<std::string>& words);
int runGroup(Context& ctx, const std::vector<std::string>& words);
int runDemo(Context& ctx, const std::vector<std::string>& words);
int runCompile(Context& ctx, const std::vector<std::string>& words);
int runIdata(Context& ctx, const std::vector<std::string>& words);
int runVerify(Context& ctx, const std::vector<std::string>& words);
int runEdit(Context& ctx, const std::vector<std::string>& words);
int runUniverses(Context& ctx, const std::vector<std::string>& words);
int runPlayList(Context& ctx, const std::vector<std::string>& words);
int runSchedule(Context& ctx, const std::vector<std::string>& words);
int runPlay(Context& ctx, const std::vector<std::string>& words);
int runSendTest(Context& ctx, const std::vector<std::string>& words);
int runShowCommand(Context& ctx, const std::vector<std::string>& words);
int runCompletion(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);
// Opens the sequence at path (relative to the working folder) with progress on err.
bool loadForCommand(Context& ctx, EffectStore& store, const std::string& path,
                    OpenVariant variant = OpenVariant::Plain);
bool attachSilentTrack(Context& ctx, const std::string& milliseconds);
// The grid rows a command works on: the display group's (the named one, else the active one),
// else every active channel in table order; nullopt when the group is unknown or empty.
std::optional<std::vector<GuidKey>> commandGridRows(Context& ctx, EffectStore& store,
                                                    std::optional<std::string> displayGroup);
int runLibrary(Context& ctx, const std::vector<std::string>& words);
// Converts a WAV or MP3 file into the new sequence's song, its conversion log written to log.
bool attachSongFile(Context& ctx, const std::string& song, std::ostream& log);
int runImport(Context& ctx, const std::vector<std::string>& words);
int runPreview(Context& ctx, const std::vector<std::string>& words);
int runCrashTest(Context& ctx, const std::vector<std::string>& words);
int runSendReports(Context& ctx, const std::vector<std::string>& words);
int runUpdateCheck(Context& ctx, const std::vector<std::string>& words);
int runOutputTest(Context& ctx, const std::vector<std::string>& words);
int runBench(Context& ctx, const std::vector<std::string>& words);
int runFaces(Context& ctx, const std::vector<std::string>& words);

} // namespace vxo::cli
