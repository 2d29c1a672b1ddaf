#pragma once

#include "frame/CMainFrame.h"
#include "grid/MyRightView.h"
#include "audio/SongFiles.h"
#include "editor/Renderer.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "support/App.h"
#include "support/FileChooser.h"
#include "support/TempDir.h"

#include <QAction>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string_view>

namespace vxo::test {

// A main window's worth of objects, scripted, and sequences made on disk beforehand as
// another run of the program would.
class FrameFixture : public ::testing::Test {
protected:
    // A saved sequence with a 2 s silent track and the channels named, each lit at 100 over
    // its first four cells by one level effect.
    std::filesystem::path makeSequence(std::initializer_list<const char*> channels = {}) {
        const std::filesystem::path path = dir / "Show.vxo";
        App maker(dir / "home");
        maker.clock.set({2012, 12, 1, 10, 0, 0}); // a run a week before this one
        EXPECT_TRUE(newSequence(maker.session, maker.store, maker.progress, path.string()));
        EXPECT_TRUE(createSilentTrack(maker.session, 0, 2, 0));
        for (const char* name : channels) {
            ChannelSpec spec;
            spec.key = maker.session.newKey();
            spec.name = name;
            RawChan* ch = maker.session.addChannel(spec);
            EffectData e = maker.session.newEffect();
            e.E_Cmd = kLevel;
            e.E_Active = 1;
            e.E_Length = 4;
            e.E_LevelValue = 100;
            EXPECT_EQ(maker.store.addEffect(e), kStoreOk);
            ch->ChanEffects.set(0, e.E_Guid);
            Renderer(maker.session, maker.store).renderChannel(*ch);
        }
        EXPECT_EQ(saveSequence(maker.session, maker.store, maker.progress), SaveResult::Saved);
        return path;
    }
    // The window shown on a new sequence of the channels named, all on the grid in that order.
    void openOnGrid(CMainFrame& frame, std::initializer_list<const char*> names) {
        frame.resize(1200, 800);
        frame.show();
        openInFrame(frame, makeSequence(names));
        auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
        for (const char* name : names)
            rows.push_back(session.channels().findByName(name)->key);
        frame.gridView()->contentChanged();
        frame.gridView()->setFocus();
    }
    void openInFrame(CMainFrame& frame, const std::filesystem::path& path) {
        files.queue(path);
        frame.action("Open VXO Sequence")->trigger();
        ASSERT_TRUE(session.document().sequenceLoaded)
            << (prompts.messages().empty() ? "" : prompts.messages().back());
    }
    bool asked(std::string_view text) const {
        for (const auto& e : prompts.entries())
            if (e.text == text)
                return true;
        return false;
    }

    TempDir dir;
    FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    ScriptedPrompts prompts;
    ScriptedFileChooser files;
    Session session{dir / "home", clock, prompts};
};

} // namespace vxo::test
