/*
 * Drives the main window through the faces commands on a sequence that the fixture writes to disk.
 * The fixture's effects() lists what each channel holds, by reading the channel's effect keys back
 * from the window's effect store. Because of that, storeOf has to be set from the frame before
 * effects() is first called. Modal dialogs are answered by handlers that whenModal registers
 * before the menu action that opens them is triggered. The check-by-check path is given in the
 * comment above the test.
 */
#include "FrameFixture.h"
#include "Modal.h"
#include "faces/FaceDialogs.h"
#include "faces/FaceWindows.h"
#include "grid/EffectOperations.h"
#include "qt/QtSettings.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <fstream>
#include <thread>

namespace vxo {
namespace {

// Reads a whole file as bytes; a file that cannot be opened gives an empty string instead of an
// error.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FacesFrameTest : public test::FrameFixture {
protected:
    // Walks the channel's effect map cell by cell and reads each key from storeOf, keeping only
    // the reads that return kStoreOk. Each cell is paired with its animation word, so a key that
    // cannot be read is left out and not reported.
    std::vector<std::pair<std::uint32_t, std::string>> effects(const char* channel, CMainFrame&) {
        std::vector<std::pair<std::uint32_t, std::string>> out;
        // The channel must exist, since the result is dereferenced without a check.
        const RawChan* c = session.channels().findByName(channel);
        c->ChanEffects.forEach([&](std::uint32_t cell, GuidKey k) {
            EffectData e;
            if (storeOf->readEffect(k, e) == kStoreOk)
                out.emplace_back(cell, e.animationWord());
        });
        return out;
    }
    // Null until the test points it at the frame's store; effects() dereferences it.
    EffectStore* storeOf = nullptr;
};

// The whole path of a singing face in the window: lyrics into the vocal sheet through the
// dictionary and espeak-ng, the face's mouth table and channels, then Space placing a word,
// undone like any grid edit, and the talking face.
TEST_F(FacesFrameTest, FromLyricsToPlacedMouthEffects) {
    QtSettings().setValue("Faces/SpeakWords", "0"); // the engine stays quiet in tests
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"Lips AI", "Lips mbp"});
    storeOf = &frame.store();
    // Rows are edited through a const_cast of the frame's own list: Vocals and Mouth go after the
    // two lips rows, at indexes 2 and 3.
    auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
    // The Vocals channel of kind 2 is the one later stored as the face's word channel.
    for (const auto& [name, kind] : {std::pair{"Vocals", 2}, std::pair{"Mouth", 3}}) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.special = static_cast<std::uint8_t>(kind);
        rows.push_back(session.addChannel(s)->key);
    }
    // Called after the direct row edit so the view takes up the two new rows.
    frame.gridView()->contentChanged();
    std::filesystem::create_directories(session.homeFolder());
    {
        std::ofstream out(session.homeFolder() / "VXO_Dictionary.VXOdic", std::ios::binary);
        // BOB comes from this dictionary, so only ZZYZX has to go to the speech engine; the file
        // is checked afterwards to see that ZZYZX was added.
        out << "VXO_DICTIONARY\nBOB 17 10 17 \n";
    }
    ASSERT_TRUE(std::filesystem::exists(session.homeFolder() / "VXO_Dictionary.VXOdic"));

    // Process Vocals: BOB from the dictionary, ZZYZX from the speech engine.
    frame.action("Create Vocal Sheet")->trigger();
    auto* vocals = frame.findChild<ProcessVocals*>();
    ASSERT_TRUE(vocals);
    ASSERT_TRUE(vocals->engineRunning());
    vocals->faceGrid()->item(0, 0)->setText("Singer");
    vocals->pasteBox()->setPlainText("Bob, bob. Zzyzx");
    vocals->processText();
    // Polls for up to 3000 rounds of 10 ms, about 30 s, and pumps events so the engine's results
    // reach the window.
    for (int i = 0; i < 3000 && vocals->processing(); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(vocals->processing());
    // The period splits the pasted text into two lines and the comma is dropped; on a failure the
    // last prompt is printed to explain it.
    ASSERT_EQ(vocals->textGrid()->rowCount(), 2) << (prompts.messages().empty() ? "" : prompts.messages().back());
    EXPECT_EQ(vocals->textGrid()->item(0, 1)->text(), "BOB  BOB  ");
    EXPECT_EQ(vocals->textGrid()->item(1, 1)->text(), "ZZYZX  ");
    EXPECT_FALSE(vocals->phonemeList()->findItems("Phoneme = 48", Qt::MatchExactly).isEmpty());
    // Closing the vocal window writes the vocal sheet beside the sequence, so the file is read
    // only after the close and the events that follow it.
    vocals->close();
    QApplication::processEvents();
    const std::string sheet = slurp(dir / "Show.VXOvocals");
    EXPECT_NE(sheet.find("F 1 Singer\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("1 <> BOB  BOB  \n1 <> ZZYZX  \n"), std::string::npos) << sheet;
    EXPECT_NE(slurp(dir / "home" / "VXO_Dictionary.VXOdic").find("ZZYZX 48 28 48 27 48 30 39 \n"),
              std::string::npos);

    // The mouth table: AI and mbp only, copied to face 2.
    test::whenModal<AssignMouth2Face>([](AssignMouth2Face& d) {
        // Ten rows of column 0 are filled, and copyColumn(1, 2) then copies them to the second
        // face.
        const char* cells[] = {"AI", "mbp", "AI", "mbp", "AI", "mbp", "AI", "AI", "mbp", "mbp"};
        for (int r = 0; r < 10; ++r)
            d.grid()->item(r, 0)->setText(cells[r]);
        d.copyColumn(1, 2);
        d.accept();
    });
    frame.action("Assign Mouth Positions to Face")->trigger();
    EXPECT_EQ(session.tables().mouthPositions.cells[1][5], 5);
    EXPECT_EQ(session.tables().mouthPositions.cells[0][0], 1);

    // The channels: Word, Mouth, a light channel each for AI and mbp, then the face enabled.
    test::whenModal<AssignMouthChannels>([](AssignMouthChannels& d) {
        EXPECT_EQ(d.grid()->item(0, 0)->text(), "Singer");
        // Column 4 stays empty for this face.
        EXPECT_TRUE(d.grid()->item(0, 4)->text().isEmpty()); // E: unusable
        // A left click on columns 1 and 2 opens the channel chooser, which takes the first listed
        // channel each time.
        for (int column : {1, 2}) {
            test::whenModal<SelectMouthChannel>([](SelectMouthChannel& s) {
                s.list()->setCurrentRow(0);
                s.accept();
            });
            d.leftClick(0, column);
        }
        // A right click on column 3 checks row 0 and one on column 7 checks row 1, one light
        // channel for each mouth position in use.
        for (const auto& [column, row] : {std::pair{3, 0}, std::pair{7, 1}}) {
            test::whenModal<AnimationChannels>([row](AnimationChannels& a) {
                a.grid()->item(row, 0)->setCheckState(Qt::Checked);
                a.accept();
            });
            d.rightClick(0, column);
        }
        EXPECT_EQ(d.grid()->item(0, 3)->text(), "1 Channels");
        // A left click on column 0 enables the face, which WActive shows after the dialog is
        // accepted.
        d.leftClick(0, 0);
        d.accept();
    });
    frame.action("Assign Channels to Mouth Positions")->trigger();
    const FaceChannels& face = session.tables().mouthChannels[0];
    ASSERT_EQ(face.WActive, 1);
    EXPECT_EQ(face.h_WordG, session.channels().findByName("Vocals")->key);

    // Place Animation Effects: the Space key over a box on the Vocals row places BOB.
    test::whenModal<FaceChoice>([](FaceChoice& c) {
        c.list()->setCurrentRow(0);
        c.accept();
    });
    frame.action("Place Animation Effects")->trigger();
    auto* animation = frame.findChild<Animation*>();
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->findChild<QLabel*>("AnimationStatus")->text(), "Working Vocals Singer 1");
    ASSERT_EQ(animation->grid()->rowCount(), 3);
    // BOB's row shows the mouth positions that the dictionary entry gives, in order.
    EXPECT_EQ(animation->grid()->item(0, 1)->text(), "mbp, AI, mbp, ");
    // Chooses row 0 (BOB) as the word that Space will place.
    animation->choose(0);
    frame.gridView()->setFocus();
    frame.gridView()->showBox(GridBox{20, 25, 0, 0}); // not the Word channel: nothing
    QTest::keyClick(frame.gridView(), Qt::Key_Space);
    EXPECT_TRUE(effects("Vocals", frame).empty());
    frame.gridView()->showBox(GridBox{5, 10, 2, 2});
    QTest::keyClick(frame.gridView(), Qt::Key_Space);
    using Cells = std::vector<std::pair<std::uint32_t, std::string>>;
    // The word takes the Vocals cell, and its three positions take one Mouth cell each from cell 5
    // on. Each lips channel gets an effect at the cells of its own position and keeps the cell-0
    // level effect that makeSequence wrote.
    EXPECT_EQ(effects("Vocals", frame), (Cells{{5, "BOB"}}));
    EXPECT_EQ(effects("Mouth", frame), (Cells{{5, "mbp"}, {6, "AI"}, {7, "mbp"}}));
    EXPECT_EQ(effects("Lips mbp", frame), (Cells{{0, ""}, {5, ""}, {7, ""}}));
    EXPECT_EQ(effects("Lips AI", frame), (Cells{{0, ""}, {6, ""}}));
    // Placing a word moves the choice on to the next row.
    EXPECT_EQ(animation->current(), 1u);
    EXPECT_TRUE(session.flags().modified);

    // One Undo removes every effect the Space key placed, on all four channels; only the lips
    // channels' original cell-0 effects remain.
    frame.action("Undo")->trigger();
    EXPECT_TRUE(effects("Vocals", frame).empty());
    EXPECT_TRUE(effects("Mouth", frame).empty());
    EXPECT_EQ(effects("Lips mbp", frame), (Cells{{0, ""}}));

    // The talking face shows a word's positions, then rests.
    for (QPushButton* b : animation->findChildren<QPushButton*>())
        if (b->text() == "Face ")
            b->click();
    // The talking face window is opened by the Face button found by its caption above.
    auto* talking = frame.findChild<TalkingFace*>();
    ASSERT_TRUE(talking);
    // A right click on BOB's row shows that word in the face at position 5; grab() confirms the
    // window drew something.
    animation->rightClick(0, 0);
    EXPECT_EQ(talking->word(), "BOB");
    EXPECT_EQ(talking->position(), 5);
    EXPECT_FALSE(talking->grab().isNull());
}

} // namespace
} // namespace vxo
