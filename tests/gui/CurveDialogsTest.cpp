#include "output/CurveDialogs.h"
#include "output/ExportRunner.h"
#include "FrameFixture.h"
#include "Modal.h"
#include "output/IdataReader.h"
#include "support/Files.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <fstream>

namespace vxo {
namespace {

namespace fs = std::filesystem;
using test::whenModal;

class CurveDialogsTest : public test::FrameFixture {
protected:
    fs::path curves() { return session.homeSubfolder("DimmingCurves"); }
    void SetUp() override { session.createHomeFolders(); }
    static void clickCell(QTableView* view, int row, int column) {
        const QModelIndex i = view->model()->index(row - 1, column - 1);
        view->scrollTo(i);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
    }
};

TEST_F(CurveDialogsTest, CurveDesignGridMovesAPointAndSavesIt) {
    DimmingCurveDesign design(curves(), prompts, files);
    DimmingCurve dialog(design);
    dialog.show();
    EXPECT_TRUE(dialog.windowTitle().startsWith("Dimming Curve Design      Sequence Values on Horizontal"));
    QTableView* view = dialog.grid();
    ASSERT_EQ(view->model()->rowCount(), 258);
    ASSERT_EQ(view->model()->columnCount(), 258);
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), "0");
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), "255");
    auto colourAt = [&](int row, int column) {
        return view->model()->index(row - 1, column - 1).data(Qt::BackgroundRole).value<QColor>();
    };
    using Look = DimmingCurveDesign::Look;
    // Sequence value 0, controller 0 is the bottom-left inner cell; move it up to 5.
    clickCell(view, 257, 2);
    EXPECT_EQ(colourAt(257, 2), DimmingCurveGrid::colour(Look::Selected));
    clickCell(view, 252, 2);
    clickCell(view, 252, 2);
    EXPECT_EQ(colourAt(252, 2), DimmingCurveGrid::colour(Look::Point));
    EXPECT_EQ(colourAt(257, 2), DimmingCurveGrid::colour(Look::Reference));

    files.queue(curves() / "Lift.vxoDC");
    dialog.findChild<QPushButton*>("Save AS")->click();
    EXPECT_EQ(dialog.nameField()->text(), "Lift.vxoDC");
    const auto read = readCurveFile(curves() / "Lift.vxoDC");
    ASSERT_TRUE(read);
    EXPECT_EQ(tableOf(*read)[0], 5);
    EXPECT_EQ(tableOf(*read)[1], 1);
}

TEST_F(CurveDialogsTest, RgbCurveDialogWritesWhatItShows) {
    RgbDimmingCurveModel model(session.homeFolder(), prompts, files);
    RGB_DimmingCurve dialog(model);
    EXPECT_EQ(dialog.windowTitle(), "RGB Dimming Curve");
    files.queue(curves() / "Arch.vxoRGBDC");
    dialog.findChild<QPushButton*>("New")->click();
    EXPECT_EQ(dialog.nameField()->text(), "Arch.vxoRGBDC");
    EXPECT_TRUE(dialog.linearBox(1)->isChecked());
    files.queue(curves() / "Warm.vxoDC");
    dialog.findChildren<QPushButton*>("Load").at(1)->click(); // GREEN's Load
    EXPECT_EQ(dialog.curveField(1)->text(), "Warm.vxoDC");
    EXPECT_FALSE(dialog.linearBox(1)->isChecked());
    dialog.linearBox(2)->click(); // BLUE no longer linear, without a curve
    dialog.findChild<QPushButton*>("Save")->click();
    const auto back = readRgbCurveFile(curves() / "Arch.vxoRGBDC");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->linear, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(back->names[1], "Warm.vxoDC");
}

TEST_F(CurveDialogsTest, MenuOpensBothCurveEditors) {
    CMainFrame frame(session, &files);
    for (const char* entry : {"Dimming Curves", "RGB Dimming Curve"}) {
        QAction* a = frame.action(entry);
        ASSERT_TRUE(a && a->isEnabled()) << entry;
        QString title;
        whenModal<QDialog>([&](QDialog& d) {
            title = d.windowTitle();
            d.reject();
        });
        a->trigger();
        EXPECT_TRUE(title.startsWith(entry == std::string_view("Dimming Curves") ? "Dimming Curve Design"
                                                                                  : "RGB Dimming Curve"))
            << title.toStdString();
    }
}

TEST_F(CurveDialogsTest, ExportRunsTheCompileBesideTheWindow) {
    const fs::path seq = makeSequence({"Tree"});
    CMainFrame frame(session, &files);
    openInFrame(frame, seq);
    UniverseRecord u;
    u.h_Universe = 1;
    u.h_Transport = 2;
    u.h_Protocol = 2;
    RawChan* tree = session.channels().findByName("Tree");
    tree->controller = 1;
    tree->controllerChannel = 1;
    u.channelKeys = {tree->key};
    session.tables().universes.append(u);
    prompts.clear();
    NoProgress progress;
    ASSERT_TRUE(runExport(&frame, session, frame.store(), progress, {}));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kExportCreated)});
    const fs::path out = session.homeSubfolder("ExportIFiles") / "Show.vxoIdata";
    EXPECT_TRUE(verifyIdataFile(out));
    const auto f = readIdataFile(out);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->universes.at(0).channels.at(0).levels.at(0), 255);
}

} // namespace
} // namespace vxo
