/*
 * Checks the preview side of the program. The channel canvas paints strokes from published levels
 * over a scaled, darkened photo. Backgrounds load from BMP, PNG and JPEG files. The layout window
 * draws lights and triangles and collects drawn shapes from clicks. The frame binds the preview
 * menus and the display switch. The layout toolbar saves a layout and opens it again. Each test
 * starts from a generated sky-blue photo with a white 10 x 10 corner, so the colour expected at
 * any pixel follows from the scale and brightness.
 */
#include "FrameFixture.h"
#include "frame/WorkPanel.h"
#include "output/LiveOutput.h"
#include "preview/ChannelPreviewWindow.h"
#include "preview/LayoutEditor.h"
#include "preview/LightPlacement.h"
#include "preview/PreviewMenu.h"
#include "preview/PreviewPainting.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vxo::test {
namespace {

constexpr QRgb kSky = qRgb(20, 40, 120);

// A plain photograph stand-in: sky blue with a white square at the top left corner.
QImage photo(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kSky);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            img.setPixel(x, y, qRgb(250, 250, 250));
    return img;
}

class PreviewWindowTest : public FrameFixture {};

TEST_F(PreviewWindowTest, PlaybackPaintsEachStrokeInItsChannelsColourAtTheCell) {
    const auto image = dir / "house.png";
    ASSERT_TRUE(photo(100, 100).save(QString::fromStdString(image.string())));
    // Four cells per channel, matching the four-entry level and colour arrays set below.
    session.document().h_SizeOfDataArrayForAudioAndOutput = 4;
    session.document().BitMapForPreviewFileName[0] = image.string();
    // The brightness field is unsigned, so −10 is stored as its 16-bit pattern. It darkens each
    // colour part by 10: the sky (20, 40, 120) renders as (10, 30, 110) and the white 250 as 240.
    session.document().PreviewBrightness = static_cast<std::uint16_t>(std::int16_t{-10});
    ChannelSpec spec;
    spec.key = 11;
    spec.name = "Roof";
    spec.color = 0x0064C8; // (200, 100, 0)
    RawChan* roof = session.addChannel(spec);
    spec.key = 12;
    spec.name = "Arch";
    // Arch shares Roof's colour but is marked RGB, so it takes its colour from `colors` at each
    // cell instead.
    spec.rgb = 1;
    RawChan* arch = session.addChannel(spec);
    ASSERT_TRUE(roof && arch);
    ASSERT_TRUE(addStroke(*roof, {{20, 100}, {180, 100}, 5}, 0));
    ASSERT_TRUE(addStroke(*arch, {{100, 20}, {100, 80}, 3}, 0));
    // Roof's per-cell levels are 0, 50, 100 and 0.5 percent.
    roof->levels = {0, 50, 100, 0.5f};
    arch->levels = {100, 100, 100, 100};
    arch->colors = {0x00FF00, 0xFF0000, 0x0000FF, 0};

    ChannelPreviewCanvas canvas(session);
    canvas.resize(200, 200);
    canvas.setImage(0);
    // At cell 1, Roof's horizontal stroke at level 50 halves (200, 100, 0). Arch's vertical stroke
    // takes the cell's 0xFF0000, which this BGR order reads as blue.
    canvas.showCell(1);
    QImage shot = canvas.render();
    EXPECT_EQ(shot.pixel(60, 100), qRgb(100, 50, 0)) << "level 50 of (200, 100, 0)";
    EXPECT_EQ(shot.pixel(100, 50), qRgb(0, 0, 255)) << "the RGB channel's own colour at the cell";
    // The photograph at 200 %, 10 darker: the white corner covers 20 x 20 pixels.
    EXPECT_EQ(shot.pixel(150, 10), qRgb(10, 30, 110));
    EXPECT_EQ(shot.pixel(19, 19), qRgb(240, 240, 240));
    EXPECT_EQ(shot.pixel(21, 21), qRgb(10, 30, 110));

    // Rendering again after publishing changes nothing until the channels are published again.
    roof->levels[2] = 0;
    // Cell 2 still shows the published 100 %, not the 0 just written, until publish() copies the
    // new levels.
    canvas.showCell(2);
    EXPECT_EQ(canvas.render().pixel(60, 100), qRgb(200, 100, 0));
    canvas.publish();
    EXPECT_EQ(canvas.render().pixel(60, 100), qRgb(0, 0, 0));
    canvas.showCell(3);
    EXPECT_EQ(canvas.render().pixel(60, 100), qRgb(0, 0, 0)) << "below 1 % is black";

    // Edit mode: the selected channel white, the others grey.
    canvas.setSelected(12);
    canvas.setEditMode(true);
    shot = canvas.render();
    EXPECT_EQ(shot.pixel(100, 50), qRgb(255, 255, 255));
    // Roof is unselected in edit mode, so it paints grey (150, 150, 150) whatever its level.
    EXPECT_EQ(shot.pixel(60, 100), qRgb(150, 150, 150));
}

TEST_F(PreviewWindowTest, BackgroundsReadAsBmpPngAndJpeg) {
    const QImage src = photo(64, 32);
    for (const char* ext : {"bmp", "png", "jpg"}) {
        const auto file = dir / (std::string("photo.") + ext);
        ASSERT_TRUE(src.save(QString::fromStdString(file.string()))) << ext;
        // A 64 x 32 photo scaled to 128 x 64. Pixel (100, 40) lies outside the white corner, which
        // scales to 20 x 20, so it stays sky blue. The tolerance of 6 allows for JPEG loss.
        const QImage bg = previewBackground(QString::fromStdString(file.string()), QSize(128, 64), 0);
        ASSERT_FALSE(bg.isNull()) << ext;
        EXPECT_EQ(bg.size(), QSize(128, 64));
        const QRgb c = bg.pixel(100, 40);
        EXPECT_NEAR(qBlue(c), 120, 6) << ext;
        EXPECT_NEAR(qRed(c), 20, 6) << ext;
    }
    // A missing file and a null image both give a null background.
    EXPECT_TRUE(
        previewBackground(QString::fromStdString((dir / "none.png").string()), QSize(10, 10), 0).isNull());
    EXPECT_TRUE(scaledBackground(QImage(), QSize(10, 10), 0).isNull());
}

TEST_F(PreviewWindowTest, TheLayoutWindowShowsLightsAndTrianglesOverThePhoto) {
    const auto image = dir / "yard.png";
    ASSERT_TRUE(photo(100, 100).save(QString::fromStdString(image.string())));
    PreviewDocument doc;
    doc.lightSize = 2;
    PreviewObject line;
    line.name = "Roof";
    LineRecord l;
    l.kind = StringKind::Pixels;
    l.pixelCount = 3;
    const LineSegment seg{{40, 150}, {140, 150}};
    // Three pixels along the 100-pixel segment fall at x = 40, 90 and 140, the two ends and the
    // middle, all at y = 150.
    placeLine(l, std::span(&seg, 1), {40, 150});
    line.originX = 40;
    line.originY = 150;
    line.data = l;
    PreviewObject star;
    star.name = "Star";
    star.originX = 100;
    star.originY = 20;
    TriangleRecord t;
    // Corners are relative to the origin (100, 20), which puts them at (100, 20), (80, 60) and
    // (120, 60). (100, 50) lies inside that triangle.
    t.corners = {LightPosition{0, 0, 0, 0}, {-20, 40, 0, 1}, {20, 40, 0, 2}};
    star.data = t;
    doc.objects = {line, star};

    LayoutWindow w;
    w.setPicture(QSize(200, 200), QString::fromStdString(image.string()), 0);
    w.setDocument(&doc);
    const QImage shot = w.render();
    ASSERT_EQ(shot.size(), QSize(200, 200));
    const QRgb red = qRgb(255, 0, 0);
    for (const QPoint p :
         {QPoint(40, 150), QPoint(41, 151), QPoint(90, 150), QPoint(140, 150), QPoint(100, 50)})
        EXPECT_EQ(shot.pixel(p), red) << p.x() << "," << p.y();
    // Nothing is drawn between lights, and with light size 2 each light covers only the pixel at
    // its position and the next one across and down.
    EXPECT_EQ(shot.pixel(60, 150), kSky);
    EXPECT_EQ(shot.pixel(42, 152), kSky) << "a light is a square of the light size";
    EXPECT_EQ(shot.pixel(5, 5), qRgb(250, 250, 250));
}

TEST_F(PreviewWindowTest, DrawingALineInTheWindowGivesItsShape) {
    LayoutWindow w;
    w.resize(300, 200);
    std::vector<ScreenPoint> got;
    w.finished = [&](LayoutWindow::Mode, std::vector<ScreenPoint> points) {
        got = std::move(points);
    };
    w.show();
    w.startShape(LayoutWindow::Mode::Line);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 60));
    // Clicks are taken in pairs as segments. The fifth click has no partner, so Space drops it.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(90, 90)); // an open segment, dropped at Space
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_EQ(got, (std::vector<ScreenPoint>{{10, 10}, {50, 10}, {50, 10}, {50, 60}}));
    EXPECT_EQ(w.mode(), LayoutWindow::Mode::None);

    w.startShape(LayoutWindow::Mode::Triangle);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(30, 40));
    // Space with only two corners keeps triangle mode and reports nothing.
    QTest::keyClick(&w, Qt::Key_Space); // two corners are not a triangle
    EXPECT_EQ(w.mode(), LayoutWindow::Mode::Triangle);
    QTest::keyClick(&w, Qt::Key_Escape);
    // `got` still held the line's four points, so this check shows that Escape reports the
    // abandoned triangle to `finished` with an empty point list.
    EXPECT_TRUE(got.empty()) << "abandoned";
}

TEST_F(PreviewWindowTest, MenusAndTheDisplaySwitchAreBoundAndStrokesAreDrawnWithTheMouse) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"Eaves", "Bush"});
    for (const char* text :
         {"Edit Preview", "Return to Sequence from Edit Preview", "Manage Preview Image Files",
          "Vector Single Channel", "Vector Multiple Channels", "Fix Vector Alignment With Image",
          "Edit New Preview", "Pen Size 7", "Click DELETE Key to Remove Preview on Channel"})
        EXPECT_TRUE(frame.action(text)->isEnabled()) << text;
    EXPECT_TRUE(frame.workPanel()->previewSwitch()->isEnabled());

    const auto image = dir / "house.png";
    ASSERT_TRUE(photo(300, 200).save(QString::fromStdString(image.string())));
    session.document().BitMapForPreviewFileName[0] = image.string();
    // The chosen pen size becomes the stroke width, the third field of the stroke checked below.
    frame.action("Pen Size 7")->trigger();
    frame.action("Edit Preview")->trigger();
    ChannelPreviewWindow& w = frame.previewMenu()->window();
    ASSERT_TRUE(w.isVisible());
    ChannelPreviewCanvas& canvas = w.canvas();
    EXPECT_TRUE(canvas.editMode());
    EXPECT_EQ(canvas.image(), 0);
    const GuidKey eaves = session.channels().findByName("Eaves")->key;
    canvas.setSelected(eaves);
    // The stroke runs from the press point to the release point. The move in between does not set
    // either end.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseMove(&canvas, QPoint(60, 20));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(90, 20));
    const RawChan* c = session.channels().findByName("Eaves");
    ASSERT_EQ(c->h_NumPreviewPoints, 1);
    EXPECT_EQ(strokesOf(*c)[0], (Stroke{{10, 20}, {90, 20}, 7}));
    // The stroke is tied to background image 0, the one being edited, and the edit marks the
    // document modified.
    EXPECT_EQ(c->h_WhichPreviewBitMapFile, 0);
    EXPECT_TRUE(session.flags().modified);

    // Delete key, "No" to a single one: all of the channel's strokes go.
    prompts.queueAnswer(Answer::Yes);
    prompts.queueAnswer(Answer::No);
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_EQ(session.channels().findByName("Eaves")->h_NumPreviewPoints, 0);

    frame.action("Return to Sequence from Edit Preview")->trigger();
    EXPECT_FALSE(canvas.editMode());
    EXPECT_FALSE(w.isVisible());
    RawChan* bush = session.channels().findByName("Bush");
    ASSERT_TRUE(addStroke(*bush, {{5, 5}, {50, 5}, 3}, 0));
    frame.workPanel()->previewSwitch()->setChecked(true);
    EXPECT_TRUE(w.isVisible());
    // Only Bush has a stroke now, since Eaves' strokes were deleted, so the preview tracks one
    // channel.
    ASSERT_EQ(canvas.levels()->channels.size(), 1u);
    // An edit rendered again reaches the preview as it reaches the output.
    bush->levels.at(0) = 42.0f;
    EXPECT_NE(canvas.levels()->channels[0].levels->at(0), 42.0f);
    // Republishing this key is what carries the new level into the preview's copy.
    frame.liveOutput().republish(std::span<const GuidKey>(&bush->key, 1));
    EXPECT_EQ(canvas.levels()->channels[0].levels->at(0), 42.0f);
    frame.workPanel()->previewSwitch()->setChecked(false);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(PreviewWindowTest, TheToolBarOpensALayoutAndShowsItsObjectButtonsWhenLocked) {
    LayoutEditor editor(session, files);
    const auto file = dir / "home" / "Library" / "House.vxoPreView";
    // The file does not exist yet, so the editor opens it as a new layout.
    ASSERT_TRUE(editor.openLayout(file));
    EXPECT_TRUE(editor.document().isNew);
    EXPECT_EQ(editor.windowTitle(), "Preview ToolBar for House.vxoPreView");
    editor.document().background = (dir / "house.png").string();
    editor.document().locked = true;
    editor.document().changed = true;
    prompts.clear();
    editor.save();
    EXPECT_EQ(prompts.messages().back(), "Preview Save Complete");

    LayoutEditor again(session, files);
    ASSERT_TRUE(again.openLayout(file));
    EXPECT_FALSE(again.document().isNew);
    EXPECT_TRUE(again.document().locked);
    // The reopened layout is locked, which shows the object buttons such as Line and hides Set
    // Resolution.
    EXPECT_FALSE(again.findChild<QPushButton*>("Line")->isHidden());
    EXPECT_TRUE(again.findChild<QPushButton*>("Set Resolution")->isHidden());
}

} // namespace
} // namespace vxo::test
