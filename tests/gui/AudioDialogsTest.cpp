#include "audio/AudioDialogs.h"
#include "audio/AudioPane.h"
#include "core/audio/AudioFixtures.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vxo {
namespace {

namespace fs = std::filesystem;

class AudioDialogsTest : public ::testing::Test {
protected:
    AudioDialogsTest() {
        session.document().sequencePath = (dir / "Show.vxo").string();
        session.activateSequenceFolder(session.document().sequencePath);
    }
    test::TempDir dir;
    FixedClock clock;
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
};

TEST_F(AudioDialogsTest, AcquireWavConvertsOffTheUiThreadAndLoadsTheSong) {
    test::writeFile(dir / "Song.wav", test::wavBytes(test::tone(44100, 200)));
    MP3_Convert dialog(session);
    EXPECT_EQ(dialog.windowTitle(), "Acquire WAV File");
    dialog.convertFile(QString::fromStdString((dir / "Song.wav").string()), MP3_Convert::Kind::Mp3);
    EXPECT_EQ(prompts.messages().back(), "Error - Not a MP3 File");
    QSignalSpy loaded(&dialog, &MP3_Convert::songLoaded);
    dialog.convertFile(QString::fromStdString((dir / "Song.wav").string()), MP3_Convert::Kind::Wav);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.working(); }, 5000));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(dialog.log()->item(0)->text().left(9), "File Type");
    EXPECT_EQ(dialog.log()->item(dialog.log()->count() - 1)->text(), "Seconds of Music =  1.00");
    EXPECT_EQ(session.document().h_WavFN, (dir / "SONG.PCM").string());
}

TEST_F(AudioDialogsTest, FilterDialogOpensClampedAndModeNoneReloads) {
    test::writePcm(dir / "SONG.PCM", {1, 1, 2, 2});
    session.document().h_WavFN = (dir / "SONG.PCM").string();
    session.document().h_BP_Q = 0;
    session.document().h_Hi_Gain = 0.5;
    DSPFilter dialog(session);
    EXPECT_EQ(dialog.windowTitle(), "DSP Filtering - Lo pass and Hi Pass");
    const FilterSettings s = dialog.settings();
    EXPECT_EQ(s.bpOrder, 1);
    EXPECT_EQ(s.hiGain, 1.0);
    EXPECT_EQ(s.mode, 0);
    EXPECT_FALSE(s.both);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(fs::exists(dir / "VXO_PlayFile.Hwav"));
}

TEST_F(AudioDialogsTest, BeatTrackStoresTheChosenChannelOnly) {
    ChannelSpec a;
    a.name = "Kick";
    a.key = 11;
    session.addChannel(a);
    ChannelSpec rgb;
    rgb.name = "Tree";
    rgb.key = 12;
    rgb.rgb = 1;
    session.addChannel(rgb);
    SelectBeatTrack dialog(session);
    ASSERT_EQ(dialog.list()->count(), 1);
    dialog.accept(); // nothing chosen: nothing happens
    EXPECT_EQ(session.document().h_BeatTrackGuid, 0u);
    dialog.list()->setCurrentRow(0);
    dialog.accept();
    EXPECT_EQ(session.document().h_BeatTrackGuid, 11u);
}

TEST_F(AudioDialogsTest, AudioPaneDrawsTheWaveAndTheRedPlayLine) {
    std::vector<std::int16_t> s(2 * 2205 * 20, 0);
    for (std::size_t f = 0; f < s.size() / 2; ++f)
        s[2 * f] = 16000;
    test::writePcm(dir / "S.PCM", s);
    Audio pane;
    pane.resize(200, 100);
    pane.setSong(dir / "S.PCM", 0, 2);
    pane.setFirstVisibleCell(0, 20);
    QSignalSpy paged(&pane, &Audio::pageRightRequested);
    pane.showPosition(3 * 2205);
    EXPECT_EQ(pane.playLineX(), std::optional<int>(60));
    QImage img(pane.size(), QImage::Format_RGB32);
    pane.render(&img);
    EXPECT_EQ(img.pixelColor(60, 5), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(30, 30), QColor(Qt::black)); // a line up from the middle
    EXPECT_EQ(img.pixelColor(30, 80), QColor(Qt::white)); // nothing below: no negative samples
    pane.showPosition(15 * 2205);
    pane.showPosition(16 * 2205);
    EXPECT_EQ(paged.count(), 1);
}

} // namespace
} // namespace vxo
