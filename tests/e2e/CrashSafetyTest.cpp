// A process killed while it saves a large sequence leaves the last complete file in place.
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/Clock.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/TempDir.h"
#include "support/UserPrompts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vxo {
namespace {

namespace fs = std::filesystem;

using test::App;

// A sequence with a silent track and `count` channels whose levels follow a ramp.
bool buildSequence(App& app, const fs::path& path, std::size_t count, std::uint32_t length25ms) {
    if (!newSequence(app.session, app.store, app.progress, path.string()))
        return false;
    MyDocument& doc = app.session.document();
    doc.h_WavFN = (path.parent_path() / "SHOW.PCM").string();
    doc.songPresent = true;
    doc.attachSongLength(length25ms);
    for (std::size_t i = 0; i < count; ++i) {
        ChannelSpec spec;
        spec.key = app.session.keys().next();
        spec.name = "Channel " + std::to_string(i);
        RawChan* c = app.session.addChannel(spec);
        if (!c)
            return false;
        for (std::size_t cell = 0; cell < c->levels.size(); ++cell)
            c->levels[cell] = static_cast<float>((cell + i) % 101);
    }
    app.session.channels().ensureMasterLighting(app.session.keys(), doc.numberOfTimeCells());
    return true;
}

TEST(CrashSafety, AProcessKilledWhileSavingLeavesTheLastCompleteSequence) {
    test::TempDir dir;
    const fs::path path = dir / "Show.vxo";
    const fs::path temporary = dir / "Show.vxo.saving";
    std::string previous;
    {
        App app(dir / "home");
        ASSERT_TRUE(buildSequence(app, path, 3, 2400));
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
        previous = *readWholeFile(path);
    }

    // The child saves a much larger version of the sequence over and over until it is killed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        App app(dir / "home");
        if (!buildSequence(app, path, 200, 24000))
            ::_exit(2);
        while (true) {
            app.session.flags().modified = true;
            if (saveSequence(app.session, app.store, app.progress) != SaveResult::Saved)
                ::_exit(3);
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool midSave = false;
    while (!midSave && std::chrono::steady_clock::now() < until) {
        midSave = fs::exists(temporary);
        if (!midSave)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(midSave) << "the child never started a save";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);

    // The sequence file is the earlier one byte for byte, or a later complete save; either loads.
    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, path.string()))
        << app.prompts.messages().back();
    const std::size_t channels = app.session.channels().size();
    if (channels == 4)
        EXPECT_EQ(*readWholeFile(path), previous);
    else
        EXPECT_EQ(channels, 201u);
    const RawChan* last = app.session.channels().findByName(channels == 4 ? "Channel 2" : "Channel 199");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->levels[50], static_cast<float>((50 + (channels == 4 ? 2 : 199)) % 101));

    // The next save gets past the abandoned temporary file.
    app.session.flags().modified = true;
    EXPECT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    EXPECT_FALSE(fs::exists(temporary));
}

} // namespace
} // namespace vxo
