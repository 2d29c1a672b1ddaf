// The grid's smaller pieces as the window offers them: the panel's Custom button, the copy box
// marked until Esc, the colour-only effect editor of Fill and the colour commands, the
// progress of a delete, beat marks while the song plays and the sticky names in the pane.
#include "audio/AudioDialogs.h"
#include "grid/BeatMarkPlacer.h"
#include "channels/ChannelPane.h"
#include "grid/EditingDialogs.h"
#include "grid/EffectDialogs.h"
#include "grid/EffectOperations.h"
#include "FrameFixture.h"
#include "Modal.h"
#include "grid/MyRightView.h"
#include "audio/Transport.h"
#include "frame/WorkPanel.h"
#include "support/RecordingProgress.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace vxo::test {
namespace {

class GridPiecesTest : public FrameFixture {
protected:
    RawChan& channel(const char* name) { return *session.channels().findByName(name); }
    static QPoint pixel(const MyRightView& v, GridPoint p) {
        const GridGeometry& g = v.view();
        return {static_cast<int>(g.cellX(p.cell)) + g.cellWidth() / 2,
                static_cast<int>(g.rowY(p.row)) + g.rowHeight() / 2};
    }
    static EffectData effectAt(CMainFrame& f, const RawChan& c, std::uint32_t cell) {
        return f.store().readEffect(c.ChanEffects.at(cell)).value_or(EffectData{});
    }
};

TEST_F(GridPiecesTest, CustomButtonPlacesTheLastGroupOnTheBox) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "B"});
    TemplateElement blip;
    blip.h_Name = "Blip";
    blip.h_Guid = session.newKey();
    blip.h_Type = kLevel;
    blip.h_Length = 2;
    blip.h_LevelValue = 100;
    session.tables().templates.append(blip);
    MyRightView& view = *frame.gridView();
    QPushButton* custom = frame.workPanel()->findChild<QPushButton*>("Custom");
    ASSERT_TRUE(custom->isEnabled());

    custom->click(); // no box: nothing
    EXPECT_EQ(frame.editing().history().depth(), 0u);

    // Never confirmed yet: the group is chosen and the settings confirmed first.
    whenModal<TemplateChooserDialog>([](TemplateChooserDialog& d) {
        d.findChild<QListWidget*>("Templates")->setCurrentRow(0);
        d.accept();
    });
    whenModal<ExecutionDialog>([](ExecutionDialog& d) { d.accept(); });
    view.showBox({10, 13, 0, 0});
    custom->click();
    EXPECT_NE(channel("A").ChanEffects.at(10), 0u);
    EXPECT_NE(channel("A").ChanEffects.at(12), 0u); // butted: two copies in four cells
    EXPECT_FALSE(view.box());

    // Then the same group and settings again, without a dialog, as one undo step.
    view.showBox({20, 23, 1, 1});
    custom->click();
    EXPECT_NE(channel("B").ChanEffects.at(20), 0u);
    EXPECT_NE(channel("B").ChanEffects.at(22), 0u);
    ASSERT_EQ(frame.editing().history().depth(), 2u);
    frame.editing().undo();
    EXPECT_EQ(channel("B").ChanEffects.count(), 1u);
}

TEST_F(GridPiecesTest, CopyBoxIsMarkedUntilEscAndStillPastes) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "B"});
    MyRightView& view = *frame.gridView();
    view.showBox({0, 3, 0, 0});
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(view.copyMark());
    EXPECT_EQ(*view.copyMark(), (GridBox{0, 3, 0, 0}));
    EXPECT_FALSE(view.box()); // the box is done with; the mark stays
    // The mark is drawn over the grid: its dashes change the cached picture.
    const QImage marked = view.viewport()->grab().toImage();

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.copyMark());
    EXPECT_FALSE(frame.editing().commands().copyBox());
    EXPECT_NE(view.viewport()->grab().toImage(), marked);

    view.showBox({20, 23, 1, 1});
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier); // what was copied is still there
    EXPECT_NE(channel("B").ChanEffects.at(20), 0u);
    EXPECT_FALSE(view.copyMark()); // a paste does not bring the mark back

    // A mirror takes the copy box over: no mark for it.
    view.showBox({0, 3, 0, 0});
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(view.copyMark());
    view.showBox({0, 5, 0, 1});
    QTest::keyClick(&view, Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(view.copyMark());
}

// Fill and effect colour open the effect editor with only what they use: Fill the colour and
// the level (preset 100), effect colour the colour alone. Each is one undo step.
TEST_F(GridPiecesTest, ColourOnlyEditorForFillAndEffectColour) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "B"});
    RawChan& a = channel("A");
    a.h_RGB = 1;
    a.ensureColorArray();
    GridTarget target;
    target.box = SelectionBox{0, 1, 0, 9};
    auto chooseColour = [](ModifyEffectDialog& d, const QColor& c) {
        whenModal<QColorDialog>([c](QColorDialog& colours) {
            colours.setCurrentColor(c);
            colours.accept();
        });
        d.findChild<QPushButton*>("StartColor")->click();
    };
    bool shown = false;
    whenModal<ModifyEffectDialog>([&](ModifyEffectDialog& d) {
        auto* level = d.findChild<QLineEdit*>("LevelIntensity");
        EXPECT_TRUE(level->isVisible());
        EXPECT_EQ(level->text(), "100");
        for (const char* hidden : {"Length", "StartValue", "EndValue", "SpecificValue", "EndColor", "Guid"})
            EXPECT_FALSE(d.findChild<QWidget*>(hidden)->isVisible()) << hidden;
        EXPECT_TRUE(d.findChild<QPushButton*>("StartColor")->isVisible());
        level->setText("101");
        d.accept(); // refused, the dialog stays
        EXPECT_TRUE(d.isVisible());
        level->setText("60");
        chooseColour(d, QColor(0, 255, 0));
        shown = true;
        d.accept();
    });
    frame.editing().run(kMenuFill, target);
    ASSERT_TRUE(shown);
    EXPECT_EQ(prompts.messages().back(), "Level range is 0.0 to 100.0");
    // Only the RGB row is filled, after its own effect (cells 0..3).
    ASSERT_NE(a.ChanEffects.at(4), 0u);
    const EffectData filled = effectAt(frame, a, 4);
    EXPECT_EQ(filled.E_LevelValue, 60.0f);
    EXPECT_EQ(filled.E_Length, 6);
    EXPECT_EQ(filled.E_RGBcolor, 0x00FF00u);
    EXPECT_EQ(channel("B").ChanEffects.count(), 1u);

    shown = false;
    whenModal<ModifyEffectDialog>([&](ModifyEffectDialog& d) {
        EXPECT_FALSE(d.findChild<QLineEdit*>("LevelIntensity")->isVisible());
        EXPECT_FALSE(d.findChild<QWidget*>("Length")->isVisible());
        chooseColour(d, QColor(0, 0, 255));
        shown = true;
        d.accept();
    });
    frame.editing().run(kMenuEffectColor, target);
    ASSERT_TRUE(shown);
    EXPECT_EQ(effectAt(frame, a, 0).E_RGBcolor, 0xFF0000u); // blue, 0x00BBGGRR
    EXPECT_EQ(effectAt(frame, a, 4).E_RGBcolor, 0xFF0000u);

    ASSERT_EQ(frame.editing().history().depth(), 2u);
    frame.editing().undo();
    EXPECT_EQ(effectAt(frame, a, 4).E_RGBcolor, 0x00FF00u);
    frame.editing().undo();
    EXPECT_EQ(a.ChanEffects.count(), 1u);

    // Cancel changes nothing and records nothing.
    whenModal<ModifyEffectDialog>([](ModifyEffectDialog& d) { d.reject(); });
    frame.editing().run(kMenuFill, target);
    EXPECT_EQ(a.ChanEffects.count(), 1u);
    EXPECT_EQ(frame.editing().history().depth(), 0u);
}

TEST_F(GridPiecesTest, DeleteOverABoxCountsItsRowsOnTheProgress) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "B", "C"});
    RecordingProgress progress;
    frame.editing().setProgress(&progress);
    MyRightView& view = *frame.gridView();
    view.showBox({0, 9, 0, 2});
    QTest::keyClick(&view, Qt::Key_Delete);
    for (const char* name : {"A", "B", "C"})
        EXPECT_EQ(channel(name).ChanEffects.count(), 0u) << name;
    ASSERT_EQ(progress.runs.size(), 1u);
    EXPECT_EQ(progress.runs[0].title, "Channel Count");
    EXPECT_EQ(progress.runs[0].total, 3u);
    EXPECT_EQ(progress.ends, 1);
    EXPECT_FALSE(progress.wrong);
    EXPECT_EQ(frame.editing().history().depth(), 1u);
}

// While the song plays with "Beat Track Active", Ctrl alone and a click on the grid each place
// a beat mark at the playing cell, one undo step each; Stop renders the track from its effects.
TEST_F(GridPiecesTest, BeatMarksWhileThePlayingSongHasABeatTrack) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "Beat"});
    MyRightView& view = *frame.gridView();
    RawChan& beat = channel("Beat");
    QCheckBox* active = frame.workPanel()->findChild<QCheckBox*>("BeatTrackActive");
    active->click(); // no beat track chosen yet
    EXPECT_FALSE(active->isChecked());
    session.document().h_BeatTrackGuid = beat.key;
    active->click();
    ASSERT_TRUE(active->isChecked());

    // Not playing: Ctrl does nothing and a click starts a box as ever.
    QTest::keyClick(&view, Qt::Key_Control);
    EXPECT_EQ(beat.ChanEffects.count(), 1u);

    frame.workPanel()->findChild<QPushButton*>("PlayPause")->click();
    ASSERT_TRUE(frame.transport().playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.transport().playingCell().value_or(0) >= 6; }, 3000));
    QTest::keyPress(&view, Qt::Key_Control);
    QTest::keyRelease(&view, Qt::Key_Control);
    ASSERT_EQ(beat.ChanEffects.count(), 2u);
    const std::uint32_t first = beat.ChanEffects.entry(1).cell;
    EXPECT_GE(first, 6u);
    EXPECT_EQ(beat.levels[first], 100.0f);
    EXPECT_EQ(beat.levels[first + 1], 100.0f);
    EXPECT_EQ(effectAt(frame, beat, first).E_Length, 2);

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame.transport().playingCell().value_or(0) >= first + 3; }, 3000));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pixel(view, {30, 0}));
    ASSERT_EQ(beat.ChanEffects.count(), 3u);
    EXPECT_FALSE(view.box()); // the click placed a mark and drew no box
    EXPECT_EQ(channel("A").ChanEffects.count(), 1u);
    EXPECT_EQ(frame.editing().history().depth(), 2u);

    frame.workPanel()->findChild<QPushButton*>("Stop")->click();
    EXPECT_FALSE(frame.transport().beatTrackPlacing());
    EXPECT_EQ(beat.levels[first], 100.0f); // rendered from the effects: the marks stay
    frame.editing().undo();
    frame.editing().undo();
    EXPECT_EQ(beat.ChanEffects.count(), 1u);
    EXPECT_EQ(beat.levels[first], 0.0f);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pixel(view, {30, 0}));
    // Stopped, a click is a click again (the grid's editing commands let go of it first).
    QApplication::processEvents();
    EXPECT_TRUE(view.box());
    // A click whose recording is still open when the window goes ends with it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pixel(view, {40, 0}));
}

// Lengthen Audio with Silence grows the grid to the song's new end and forgets the undo
// history, whose steps were taken over the old cells.
TEST_F(GridPiecesTest, LengthenGrowsTheGridAndClearsTheHistory) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A"});
    MyRightView& view = *frame.gridView();
    view.showBox({10, 12, 0, 0});
    QTest::keyClick(&view, Qt::Key_L);
    ASSERT_EQ(frame.editing().history().depth(), 1u);
    ASSERT_EQ(session.document().numberOfTimeCells(), 41u); // 2 s of 50 ms cells
    prompts.queueAnswer(Answer::Yes);
    prompts.queueAnswer(Answer::Yes);
    whenModal<NoAudioDialog>([](NoAudioDialog& d) {
        d.seconds->setValue(10);
        d.accept();
    });
    frame.action("Lengthen Audio with Silence")->trigger();
    EXPECT_EQ(session.document().numberOfTimeCells(), 241u);
    EXPECT_EQ(channel("A").cellCount, 241u);
    EXPECT_EQ(channel("A").levels.size(), 241u);
    EXPECT_EQ(view.view().cellCount(), 241u);
    EXPECT_EQ(frame.editing().history().depth(), 0u);
    EXPECT_FALSE(session.flags().modified); // saved
}

TEST_F(GridPiecesTest, StickyNamesFollowTheMenuInTheChannelPane) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "B"});
    ChannelPane& pane = *frame.channelPane();
    QAction* show = frame.action("Show Sticky Channels");
    ASSERT_TRUE(show->isEnabled());
    show->trigger();
    EXPECT_TRUE(pane.stickyShown());
    show->trigger();
    EXPECT_FALSE(pane.stickyShown());
}

} // namespace
} // namespace vxo::test
