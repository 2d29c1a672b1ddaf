#pragma once

#include "CliPrompts.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"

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
// Opens the sequence at path (relative to the working folder) with progress on err.
bool loadForCommand(Context& ctx, EffectStore& store, const std::string& path,
                    OpenVariant variant = OpenVariant::Plain);
bool attachSilentTrack(Context& ctx, const std::string& milliseconds);
// Converts a WAV or MP3 file into the new sequence's song, its conversion log written to log.
bool attachSongFile(Context& ctx, const std::string& song, std::ostream& log);
int runImport(Context& ctx, const std::vector<std::string>& words);

} // namespace vxo::cli
