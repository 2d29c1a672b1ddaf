/*
 * GUI tests that drive a real main window as a user would and then check the model behind it. Each
 * test builds a CMainFrame on the fixture's session and scripted file chooser, opens a sequence,
 * and sends mouse clicks, moves and keys through helpers that turn grid cells into viewport
 * pixels. The checks then read channels, the effect store, document fields and prompt messages.
 * The first test also reopens the saved file in a fresh Session to check that the edits survive.
 */
#include "FrameFixture.h"
#include "Modal.h"
#include "grid/EffectDialogs.h"
#include "grid/MyRightView.h"
#include "grid/TimeRulerPane.h"
#include "audio/Transport.h"
#include "frame/WorkPanel.h"
#include "desk/DemoSequence.h"
#include "model/PlayMark.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

namespace vxo::test {
namespace {

// The main window on the demo sequence, driven as a user drives it: the mouse on the grid's
// cells, the keys, the transport panel.
class EditorWindowTest : public FrameFixture {
protected:
    // Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only compile in
    // functions returning void. A separate App rooted at dir/home builds the file, so the
    // fixture's session stays untouched.
    std::filesystem::path makeDemo() {
        const std::filesystem::path path = dir / "Demo" / "Demo.vxo";
        App maker(dir / "home");
        EXPECT_TRUE(makeDemoSequence(maker.session, maker.store, maker.progress, path));
        return path;
    }
    static QPoint pixel(const MyRightView& v, GridPoint p) {
        const GridGeometry& g = v.view();
        // Aims at the centre of the cell, so the click falls inside it whatever the rounding.
        // Geometry is read on every call, so it follows zoom changes such as Fine Grid.
        return {static_cast<int>(g.cellX(p.cell)) + g.cellWidth() / 2, static_cast<int>(g.rowY(p.row)) + g.rowHeight() / 2};
    }
    static void click(MyRightView& v, GridPoint p, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(v.viewport(), Qt::LeftButton, mods, pixel(v, p));
    }
    static void move(MyRightView& v, GridPoint p) {
        const QPoint at = pixel(v, p);
        // Sends a move with no buttons held. Boxes and drags here are built as click, move, click,
        // not press and hold.
        QMouseEvent e(QEvent::MouseMove, at, v.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(v.viewport(), &e);
    }
    // Maps an on-screen row index to its channel through gridRows and dereferences the lookup
    // without a check.
    RawChan& row(CMainFrame& f, std::size_t r) { return *session.channels().findByKey(f.gridRows().rows[r]); }
    // The first run of `width` cells on screen where rows 0 and 1 hold no effect.
    std::uint32_t emptyRun(CMainFrame& f, std::uint32_t width, std::uint32_t from = 0) {
        Renderer& r = f.gridView()->renderer();
        std::uint32_t run = 0;
        // Example: width 6 with cells 2 to 7 free on both rows makes run reach 6 at c = 7, which
        // returns 2. On failure it returns 0 so the caller carries on.
        for (std::uint32_t c = from; c < f.gridView()->view().cellsOnScreen(); ++c) {
            const bool free = !r.effectCovering(row(f, 0), c) && !r.effectCovering(row(f, 1), c);
            run = free ? run + 1 : 0;
            if (run == width)
                return c - width + 1;
        }
        ADD_FAILURE() << "no empty run of " << width;
        return 0;
    }
    EffectData effectAtCell(RawChan& c, std::uint32_t cell, CMainFrame& f) {
        // A cell with no effect reads as a default EffectData, so checks compare against its
        // default fields. at() throws if the cell is past the row's end.
        return f.store().readEffect(c.ChanEffects.at(cell)).value_or(EffectData{});
    }
};

TEST_F(EditorWindowTest, EditPlaySaveAndReopen) {
    const auto path = makeDemo();
    std::uint32_t movedTo = 0;
    std::vector<std::tuple<std::uint32_t, std::uint16_t>> placedAt; // start cell and kind, on rows 0 and 1
    {
        CMainFrame frame(session, &files);
        frame.resize(1400, 900);
        frame.show();
        openInFrame(frame, path);
        MyRightView& view = *frame.gridView();
        ASSERT_GE(frame.gridRows().rows.size(), 2u);
        frame.action("Fine Grid")->trigger();
        // Key clicks below go to the view, so it needs focus for its shortcuts.
        view.setFocus();

        // U, D and L each on a two-row box drawn from bottom-right to top-left.
        const std::pair<int, std::uint16_t> keys[] = {{Qt::Key_U, kRampUp}, {Qt::Key_D, kRampDown}, {Qt::Key_L, kLevel}};
        std::uint32_t from = 0;
        for (const auto& [key, kind] : keys) {
            const std::uint32_t start = emptyRun(frame, 6, from);
            // Ctrl-click anchors the box at the bottom-right cell (start+3, row 1). The plain
            // click at the top-left closes it, and the box comes out ordered as GridBox{start,
            // start+3, 0, 1}, four cells long.
            click(view, {start + 3, 1}, Qt::ControlModifier);
            move(view, {start, 0});
            click(view, {start, 0});
            ASSERT_TRUE(view.boxActive());
            EXPECT_EQ(*view.box(), (GridBox{start, start + 3, 0, 1}));
            QTest::keyClick(&view, key);
            EXPECT_FALSE(view.box());
            for (std::size_t r : {0u, 1u}) {
                const EffectData e = effectAtCell(row(frame, r), start, frame);
                EXPECT_EQ(e.E_Cmd, kind) << r;
                EXPECT_EQ(e.E_Length, 4) << r;
            }
            placedAt.emplace_back(start, kind);
            // Each run is 6 cells but each effect covers 4. The two spare cells, start+4 and
            // start+5, leave room for the Level's two-cell move below, which ends at level+2+3.
            from = start + 6;
        }

        // A drag by the first cell moves the Level on row 0 two cells right: click, move, click.
        const std::uint32_t level = std::get<0>(placedAt.back());
        // Keeps the key so the check below proves the same effect moved rather than a new one
        // being made.
        const GuidKey key = row(frame, 0).ChanEffects.at(level);
        click(view, {level, 0});
        move(view, {level + 1, 0});
        move(view, {level + 2, 0});
        click(view, {level + 2, 0});
        EXPECT_FALSE(view.dragging());
        movedTo = level + 2;
        EXPECT_EQ(row(frame, 0).ChanEffects.at(movedTo), key);
        EXPECT_EQ(row(frame, 0).ChanEffects.at(level), 0u);
        EXPECT_EQ(row(frame, 0).levels[level], 0.0f); // the old cells went dark at the drag's end
        // movedTo+3 is the last cell the 4-cell Level covers after the move, so it lights at the
        // document's default level.
        EXPECT_EQ(row(frame, 0).levels[movedTo + 3], session.document().DefaultLevel);

        // A double click opens "Modify Effect" on it; OK writes the new level and the row repaints.
        whenModal<ModifyEffectDialog>([](ModifyEffectDialog& d) {
            d.findChild<QLineEdit*>("LevelIntensity")->setText("40");
            d.accept();
        });
        // The handler is registered before the double click because the dialog is modal. The click
        // lands on an inner cell of the effect, not its first cell.
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, pixel(view, {movedTo + 1, 0}));
        EXPECT_EQ(effectAtCell(row(frame, 0), movedTo, frame).E_LevelValue, 40.0f);
        EXPECT_EQ(row(frame, 0).levels[movedTo + 1], 40.0f);

        // Play, pause and stop with the transport keys: the play line advances while playing.
        QTest::keyClick(&view, Qt::Key_1);
        ASSERT_TRUE(frame.transport().playing());
        // Polls for up to 20 s. A missing play line counts as cell 0, so the wait continues until
        // playback has advanced three cells.
        QTRY_VERIFY_WITH_TIMEOUT(view.playCell().value_or(0) >= 3, 20000);
        QTest::keyClick(&view, Qt::Key_2);
        EXPECT_FALSE(frame.transport().playing());
        QTest::keyClick(&view, Qt::Key_Period);
        // Stop, unlike pause, clears the play line.
        EXPECT_FALSE(view.playCell());

        frame.action("Save Existing Sequence")->trigger();
        EXPECT_FALSE(session.flags().modified);
    }

    // A new run finds everything as it was left.
    ScriptedPrompts prompts2;
    ScriptedFileChooser files2;
    // The first frame was destroyed at the end of the block above. This Session shares the home
    // directory and clock but has its own prompts and chooser.
    Session again(dir / "home", clock, prompts2);
    CMainFrame frame(again, &files2);
    files2.queue(path);
    frame.action("Open VXO Sequence")->trigger();
    ASSERT_TRUE(again.document().sequenceLoaded);
    RawChan& r0 = *again.channels().findByKey(frame.gridRows().rows[0]);
    RawChan& r1 = *again.channels().findByKey(frame.gridRows().rows[1]);
    // Row 1 is checked for every kind. Row 0 is checked only for the ramps, because its Level
    // moved to movedTo.
    for (const auto& [start, kind] : placedAt) {
        EXPECT_EQ(frame.store().readEffect(r1.ChanEffects.at(start)).value_or(EffectData{}).E_Cmd, kind);
        if (kind != kLevel) {
            EXPECT_EQ(frame.store().readEffect(r0.ChanEffects.at(start)).value_or(EffectData{}).E_Cmd, kind);
        }
    }
    const EffectData moved = frame.store().readEffect(r0.ChanEffects.at(movedTo)).value_or(EffectData{});
    EXPECT_EQ(moved.E_Cmd, kLevel);
    EXPECT_EQ(moved.E_LevelValue, 40.0f);
}

TEST_F(EditorWindowTest, RulerMarksAndTheirRefusal) {
    CMainFrame frame(session, &files);
    frame.resize(1200, 800);
    frame.show();
    openInFrame(frame, makeSequence({"one"}));
    TimeRulerPane& ruler = *frame.timeRuler();
    const int cw = frame.gridView()->view().cellWidth();
    auto rightClick = [&](std::uint32_t cell, Qt::KeyboardModifiers mods = {}) {
        // x is two pixels into the cell, which assumes the ruler is unscrolled and starts at x =
        // 0.
        QTest::mouseClick(&ruler, Qt::RightButton, mods, QPoint(static_cast<int>(cell) * cw + 2, 10));
    };
    // Ctrl with a right click sets the loop end, and it is ignored while there is no play mark.
    rightClick(30, Qt::ControlModifier); // no play mark yet: nothing
    EXPECT_EQ(session.document().h_AudioPlayMarkTimeUnitPosLoopEnd, 0u);
    rightClick(20);
    EXPECT_EQ(session.document().h_AudioPlayMarkTimeUnitPos, 20u);
    // Cell 20 reads as 1.000 s, and cell 0 reads as 0.000 s in the next test, so each cell spans
    // 50 ms in this sequence.
    EXPECT_EQ(frame.findChild<QLineEdit*>("MarkText")->text(), "1.000 Secs");
    rightClick(10, Qt::ControlModifier);
    // A loop end at cell 10 before a start at 20 is refused with this message.
    EXPECT_EQ(prompts.messages().back(), "End of Loop can NOT be Before Start");
    rightClick(30, Qt::ControlModifier);
    EXPECT_EQ(session.document().h_AudioPlayMarkTimeUnitPosLoopEnd, 30u);
}

// A right click on the first cell sets the play mark there, apart from "no mark".
TEST_F(EditorWindowTest, PlayMarkOnTheFirstCell) {
    CMainFrame frame(session, &files);
    frame.resize(1200, 800);
    frame.show();
    openInFrame(frame, makeSequence({"one"}));
    // Cell 0 has to come out as a real mark, distinct from this "no mark" state.
    ASSERT_EQ(playMarkCell(session.document()), std::nullopt);
    QTest::mouseClick(frame.timeRuler(), Qt::RightButton, {}, QPoint(2, 10));
    EXPECT_EQ(playMarkCell(session.document()), std::optional<std::uint32_t>(0));
    EXPECT_EQ(frame.findChild<QLineEdit*>("MarkText")->text(), "0.000 Secs");
}

// Stop or Pause pressed while the loop waits to restart ends the loop: nothing plays after.
TEST_F(EditorWindowTest, StopOrPauseAtTheLoopEndCancelsTheRestart) {
    CMainFrame frame(session, &files);
    openInFrame(frame, makeSequence({"one"}));
    Transport& transport = frame.transport();
    setPlayMarkCell(session.document(), 2);
    session.document().h_AudioPlayMarkTimeUnitPosLoopEnd = 5;
    // The same path runs twice, first ending with stop and then with pause.
    for (const bool stop : {true, false}) {
        transport.playFromMark();
        ASSERT_TRUE(transport.playing());
        // The restart turns pending once playback from cell 2 reaches the loop end at cell 5.
        QTRY_VERIFY_WITH_TIMEOUT(transport.loopRestartPending(), 20000);
        if (stop)
            transport.stop();
        else
            transport.pause();
        EXPECT_FALSE(transport.loopRestartPending()) << stop;
        // Gives a restart that was still pending time to show up as playing.
        QTest::qWait(400);
        EXPECT_FALSE(transport.playing()) << stop;
    }
    // Left alone, the loop plays again.
    transport.playFromMark();
    QTRY_VERIFY_WITH_TIMEOUT(transport.loopRestartPending(), 20000);
    // Without stop or pause, the pending restart turns into playback again within 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(transport.playing(), 5000);
    transport.stop();
}

TEST_F(EditorWindowTest, PlayWithoutChannelsDoesNothingAndOutputNeedsValidatedUniverses) {
    CMainFrame frame(session, &files);
    // No sequence is open, so there are no channels and play is refused.
    frame.workPanel()->findChild<QPushButton*>("PlayPause")->click();
    EXPECT_FALSE(frame.transport().playing());
    QCheckBox* output = frame.workPanel()->outputSwitch();
    // With unvalidated universes, the switch posts this message and unchecks itself.
    output->click();
    EXPECT_EQ(prompts.messages().back(),
              "Unable to Transmit the Sequences - Output are Not Properly Configured");
    EXPECT_FALSE(output->isChecked());
}

TEST_F(EditorWindowTest, WindowStateIsRememberedAcrossRuns) {
    // Clearing the settings makes the default size apply. They are cleared again at the end so
    // later tests see no saved window.
    QSettings().clear();
    QRect placed;
    {
        CMainFrame first(session, &files);
        first.restoreWindowState();
        EXPECT_GE(first.width(), 1024);
        EXPECT_GE(first.height(), 700);
        first.show();
        first.setGeometry(40, 30, 1100, 700); // fits the test screen with its frame
        QApplication::processEvents();
        placed = first.geometry();
        // The second frame's check depends on the state being stored by the time the first is
        // closed or destroyed.
        first.close();
    }
    CMainFrame second(session, &files);
    second.restoreWindowState();
    // Only the size is compared, not the position.
    EXPECT_EQ(second.size(), placed.size());
    QSettings().clear();
}

} // namespace
} // namespace vxo::test
