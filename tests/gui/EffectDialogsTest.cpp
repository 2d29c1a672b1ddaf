#include "EffectDialogs.h"
#include "model/MyDocument.h"
#include "support/UserPrompts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace vxo {
namespace {

QLineEdit* field(QDialog& d, const char* name) {
    return d.findChild<QLineEdit*>(name);
}

QRadioButton* kindButton(QDialog& d, const QString& text) {
    for (QRadioButton* b : d.findChildren<QRadioButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(ModifyEffectDialog, ChecksOnOkAndWritesTheModel) {
    MyDocument doc;
    EffectData e;
    e.E_Guid = 7;
    e.E_Cmd = kRampUp;
    e.E_StartValue = 10;
    e.E_EndValue = 90;
    e.E_Length = 4;
    EffectEditorModel model(e, doc, false);
    ScriptedPrompts prompts;
    ModifyEffectDialog dialog(model, prompts);
    EXPECT_TRUE(field(dialog, "StartValue")->isVisibleTo(&dialog));
    EXPECT_FALSE(field(dialog, "LevelIntensity")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.findChild<QPushButton*>("StartColor")->isVisibleTo(&dialog)); // not an RGB channel

    kindButton(dialog, "Ramp Down")->click(); // swaps the ramp's values
    EXPECT_EQ(field(dialog, "StartValue")->text(), "90");
    field(dialog, "Length")->setText("0");
    dialog.accept();
    EXPECT_EQ(prompts.messages().back(), "Length must be 1 or Greater");
    EXPECT_EQ(dialog.result(), QDialog::Rejected); // still open

    kindButton(dialog, "Level")->click();
    EXPECT_TRUE(field(dialog, "LevelIntensity")->isVisibleTo(&dialog));
    field(dialog, "LevelIntensity")->setText("abc");
    field(dialog, "Length")->setText("6");
    dialog.accept();
    EXPECT_EQ(prompts.messages().back(), "Level range is 0.0 to 100.0");
    field(dialog, "LevelIntensity")->setText("45");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const EffectData out = model.result();
    EXPECT_EQ(out.E_Cmd, kLevel);
    EXPECT_EQ(out.E_LevelValue, 45.0f);
    EXPECT_EQ(out.E_Length, 6);
}

TEST(ModifyPixelPlaneDialog, SpeedAndRanges) {
    EffectData e;
    e.E_Cmd = kPixelPlane;
    e.E_Length = 50;
    e.E_MaxPixelPlaneTics = 10;
    PixelPlaneEditorModel model(e);
    ScriptedPrompts prompts;
    ModifyPixelPlaneDialog dialog(model, prompts);
    dialog.findChild<QLineEdit*>("FadeInStart")->setText("120");
    dialog.accept();
    EXPECT_EQ(prompts.messages().back(), "Front RampUp Starting Value range is 0 to 100");
    dialog.findChild<QLineEdit*>("FadeInStart")->setText("20");
    dialog.findChild<QComboBox*>()->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.result().E_Length, 20); // 10 columns at half speed
}

} // namespace
} // namespace vxo
