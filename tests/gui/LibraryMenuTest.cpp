/*
 * Drives the library menu actions through a full main window: making a library file, adding a grid
 * box or the whole channel layout to a library, inserting a stored group at a clicked cell, and
 * loading a layout into a new sequence. Before each action is triggered, a whenModal handler is
 * set to answer its dialog. Results are read back from the .vxoLIB text, the session's channels,
 * the undo history and the recorded prompts. Library files sit in libraryFolder under the
 * session's home folder.
 */
#include "library/LibraryMenu.h"
#include "FrameFixture.h"
#include "Modal.h"
#include "grid/EffectOperations.h"
#include "library/LibraryDialogs.h"
#include "library/LibraryFile.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <sstream>

namespace vxo::test {
namespace {

class LibraryMenuTest : public FrameFixture {
protected:
    std::filesystem::path folder() const { return libraryFolder(session.homeFolder()); }
    // Reads a whole file into a string. A file that cannot be opened gives an empty string, so the
    // content checks then fail instead of throwing.
    static std::string text(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Centre of a cell in view coordinates, from the grid geometry's cell x, row y and half a cell
    // size.
    static QPoint pixel(const MyRightView& view, std::uint32_t cell, std::size_t row) {
        const GridGeometry& g = view.view();
        return QPoint(static_cast<int>(g.cellX(cell)) + g.cellWidth() / 2,
                      static_cast<int>(g.rowY(row)) + g.rowHeight() / 2);
    }
    // Index of the first browser row of the given kind, or -1 when none exists.
    static int rowOfKind(const LibraryBrowser& b, LibraryRow::Kind kind) {
        for (std::size_t i = 0; i < b.model().rows().size(); ++i)
            if (b.model().rows()[i].kind == kind)
                return static_cast<int>(i);
        return -1;
    }
};

// The typed name carries a dotted suffix, yet the file expected is Lights.vxoLIB holding only an
// empty VXOLIBdata element.
TEST_F(LibraryMenuTest, MakeANewLibraryFromTheNamePrompt) {
    CMainFrame frame(session, &files);
    whenModal<QInputDialog>([](QInputDialog& d) {
        EXPECT_EQ(d.labelText(), "Enter New Library's Name");
        d.setTextValue("Lights.old");
        d.accept();
    });
    frame.action("Make New Library")->trigger();
    EXPECT_EQ(text(folder() / "Lights.vxoLIB"), "<VXOLIBdata>\n</VXOLIBdata>\n");
}

// A box over rows A and B is stored as an effect group, then inserted at a clicked cell. The
// group's two rows land on the clicked row and the one below it.
TEST_F(LibraryMenuTest, AddTheBoxAsAGroupThenInsertItAtAClickedCell) {
    ASSERT_EQ(makeLibrary(folder(), "Yard", prompts), MakeLibraryResult::Made);
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "B", "C", "D"});
    MyRightView& view = *frame.gridView();
    view.showBox(GridBox{0, 5, 0, 1}); // rows A and B, cells 0..5

    whenModal<LibraryInsertDialog>([](LibraryInsertDialog& d) {
        // The effect grouping choice is shown only because a box is open.
        EXPECT_TRUE(d.effectGrouping()->isVisibleTo(&d));
        d.effectGrouping()->setChecked(true);
        ASSERT_EQ(d.information()->count(), 3);
        EXPECT_EQ(d.information()->item(1)->text(), "Chan 1  - 1 Basic Effects");
        d.description()->setText("Two rows");
        d.libraries()->setCurrentRow(0);
        d.accept();
    });
    frame.action("Add Effect group or Layout to a Library")->trigger();
    const std::string lib = text(folder() / "Yard.vxoLIB");
    // The stored description is the typed text followed by a suffix that counts RGB channels.
    EXPECT_NE(lib.find("<Description>Two rows~0 Channels are RGB</Description>"), std::string::npos) << lib;

    whenModal<LibraryBrowser>([](LibraryBrowser& b) {
        EXPECT_EQ(b.windowTitle(), "VXO Library");
        b.clickRow(rowOfKind(b, LibraryRow::Kind::EffectGroup));
        b.accept();
    });
    frame.action("Insert into Sequence an Effect from Library")->trigger();
    EXPECT_TRUE(asked(kInsertSureQuestion));
    EXPECT_TRUE(asked(kInsertClickQuestion));
    // Cancelling the box does not cancel the insert; the view still waits for a click.
    view.cancel(); // the box is gone; the insert still waits for its click
    ASSERT_TRUE(view.waitingClick);

    // Row 2 is channel C, so the two stored rows go to C and D at cell 10, each at level 100.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pixel(view, 10, 2));
    QApplication::processEvents();
    EXPECT_FALSE(view.waitingClick);
    for (const char* name : {"C", "D"}) {
        SCOPED_TRACE(name);
        const RawChan& c = *session.channels().findByName(name);
        EXPECT_NE(c.ChanEffects.at(10), 0u);
        EXPECT_FLOAT_EQ(c.levels[10], 100.0f);
    }
    EXPECT_TRUE(session.flags().modified);
    // The insert leaves no undo step. On failure, the message names the step that was recorded.
    EXPECT_FALSE(frame.editing().history().canUndo()) << frame.editing().history().undoDescription();
}

TEST_F(LibraryMenuTest, EscClearsAWaitingInsert) {
    ASSERT_EQ(makeLibrary(folder(), "Yard", prompts), MakeLibraryResult::Made);
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "B"});
    MyRightView& view = *frame.gridView();
    view.showBox(GridBox{0, 3, 0, 0});
    whenModal<LibraryInsertDialog>([](LibraryInsertDialog& d) {
        d.effectGrouping()->setChecked(true);
        d.description()->setText("One row");
        d.libraries()->setCurrentRow(0);
        d.accept();
    });
    frame.action("Add Effect group or Layout to a Library")->trigger();
    whenModal<LibraryBrowser>([](LibraryBrowser& b) {
        b.clickRow(rowOfKind(b, LibraryRow::Kind::EffectGroup));
        b.accept();
    });
    frame.action("Insert into Sequence an Effect from Library")->trigger();
    ASSERT_TRUE(view.waitingClick);
    // Esc drops the waiting insert, so the later click at B's cell 12 places nothing.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.waitingClick);
    const RawChan& b = *session.channels().findByName("B");
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pixel(view, 12, 1));
    EXPECT_EQ(b.ChanEffects.at(12), 0u);
}

TEST_F(LibraryMenuTest, AddWindowRefusalsKeepItOpen) {
    ASSERT_EQ(makeLibrary(folder(), "Yard", prompts), MakeLibraryResult::Made);
    CMainFrame frame(session, &files);
    // With no sequence loaded, the add action stops at a message before any dialog opens.
    frame.action("Add Effect group or Layout to a Library")->trigger();
    EXPECT_EQ(prompts.messages().back(), kNoSequenceLoaded);

    openOnGrid(frame, {"A"});
    whenModal<LibraryInsertDialog>([this](LibraryInsertDialog& d) {
        // With the grid open but no box, only the layout choice can be made. Each refused accept
        // below leaves the dialog open with its own message.
        EXPECT_FALSE(d.effectGrouping()->isVisibleTo(&d)); // no box
        d.accept();
        EXPECT_EQ(prompts.messages().back(), kChooseElementType);
        d.sequenceLayout()->setChecked(true);
        // A two-letter description is refused as missing.
        d.description()->setText("ab");
        d.accept();
        EXPECT_EQ(prompts.messages().back(), kDescriptionMissing);
        d.description()->setText("Front yard");
        d.accept();
        EXPECT_EQ(prompts.messages().back(), kNoLibrarySelected);
        EXPECT_TRUE(d.isVisible());
        d.libraries()->setCurrentRow(0);
        d.accept();
    });
    // Cleared here so the final check shows the add does not mark the sequence as changed.
    session.flags().modified = false;
    frame.action("Add Effect group or Layout to a Library")->trigger();
    EXPECT_NE(text(folder() / "Yard.vxoLIB").find("<Description>Front yard~Channel Count = 1 of which"),
              std::string::npos);
    EXPECT_FALSE(session.flags().modified); // adding to a library changes nothing of the sequence
}

TEST_F(LibraryMenuTest, LoadALayoutIntoANewSequence) {
    ASSERT_EQ(makeLibrary(folder(), "Yard", prompts), MakeLibraryResult::Made);
    // Keeps the key given to Tree, so the load can be shown to bring channels back under their
    // stored keys.
    GuidKey tree = 0;
    {
        App maker(dir / "home");
        maker.clock.set({2012, 11, 1, 10, 0, 0}); // a run before the sequence was made
        maker.session.document().h_SizeOfDataArrayForAudioAndOutput = 40;
        for (const char* name : {"Tree", "Star"}) {
            ChannelSpec s;
            s.key = maker.session.newKey();
            s.name = name;
            const GuidKey k = maker.session.addChannel(s)->key;
            if (std::string(name) == "Tree")
                tree = k;
        }
        ASSERT_TRUE(addLayoutToLibrary(maker.session, folder() / "Yard.vxoLIB", "Two", 5, dir.path(),
                                       maker.progress, maker.prompts));
    }
    CMainFrame frame(session, &files);
    frame.action("Load a Channel Layout - New Sequence")->trigger();
    // Loading a layout needs a loaded sequence first.
    EXPECT_EQ(prompts.messages().back(), kLoadAudioFirst);

    openInFrame(frame, makeSequence({}));
    whenModal<LibraryBrowser>([](LibraryBrowser& b) {
        b.clickRow(0); // the library's own row: ignored
        EXPECT_FALSE(b.model().choice());
        b.clickRow(rowOfKind(b, LibraryRow::Kind::Layout));
        b.accept();
    });
    frame.action("Load a Channel Layout - New Sequence")->trigger();
    ASSERT_NE(session.channels().findByName("Tree"), nullptr);
    // The loaded channel keeps the key it had in the library, not a fresh one.
    EXPECT_EQ(session.channels().findByName("Tree")->key, tree);
    EXPECT_NE(session.channels().findByName("Star"), nullptr);
    EXPECT_TRUE(session.flags().modified);
}

} // namespace
} // namespace vxo::test
