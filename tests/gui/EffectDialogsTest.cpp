/*
 * Tests the effect and pixel-plane edit dialogs by building an editor model from an EffectData,
 * reaching the dialog's widgets by object name or button text, and then calling accept(). A
 * refused accept() leaves the dialog open and records its message in ScriptedPrompts, whose last
 * entries the tests read. An accepted one sets result() to Accepted, and the values then read back
 * through model.result() or storeDefaults(). Each test uses its own document, model, prompts and
 * dialog, so no state carries from one test to the next.
 */
#include "grid/EffectDialogs.h"
#include "model/MyDocument.h"
#include "support/UserPrompts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace vxo {
namespace {

// Looks a line edit up by object name; callers dereference the result directly, so every name used
// must exist in the dialog.
QLineEdit* field(QDialog& d, const char* name) {
    return d.findChild<QLineEdit*>(name);
}

// Kind buttons are matched on their visible caption and the first match wins; nullptr comes back
// when no caption is equal, and callers do not check for it.
QRadioButton* kindButton(QDialog& d, const QString& text) {
    for (QRadioButton* b : d.findChildren<QRadioButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Every effect built here has key 7 and length 4, so a test that checks E_Length sees a change
// only if the dialog wrote one.
EffectData effect(std::uint16_t kind, float start, float end, float level) {
    EffectData e;
    e.E_Guid = 7;
    e.E_Cmd = kind;
    e.E_StartValue = start;
    e.E_EndValue = end;
    e.E_LevelValue = level;
    e.E_Length = 4;
    return e;
}

TEST(ModifyEffectDialog, ChecksOnOkAndWritesTheModel) {
    MyDocument doc;
    EffectEditorModel model(effect(kRampUp, 10, 90, 0), doc, false);
    ScriptedPrompts prompts;
    ModifyEffectDialog dialog(model, prompts);
    // A ramp kind shows the start value and hides the level intensity; the Level case later in
    // this test shows the reverse.
    EXPECT_TRUE(field(dialog, "StartValue")->isVisibleTo(&dialog));
    EXPECT_FALSE(field(dialog, "LevelIntensity")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.findChild<QPushButton*>("StartColor")->isVisibleTo(&dialog)); // not an RGB channel

    kindButton(dialog, "Ramp Down")->click(); // swaps the ramp's values
    // The ramp was 10 to 90, so after the swap the start field reads 90.
    EXPECT_EQ(field(dialog, "StartValue")->text(), "90");
    // Shown before accepting, so isVisible() can tell a refused accept() from a closing one.
    dialog.show();
    // 0 and 65536 sit one step outside the range 1 to 65535; each must be refused and keep the
    // dialog open.
    for (const char* length : {"0", "65536"}) {
        field(dialog, "Length")->setText(length);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << length;
    }
    // Only the last two messages are compared, so earlier prompts do not affect this check.
    const std::vector<std::string> shown = prompts.messages();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()),
              (std::vector<std::string>{"Length must be 1 or Greater", "Length must be 65535 or Less"}));

    kindButton(dialog, "Level")->click();
    EXPECT_TRUE(field(dialog, "LevelIntensity")->isVisibleTo(&dialog));
    // A non-numeric level is refused with the range message, the same as an out-of-range one; the
    // length of 6 is valid, so the level is the only fault.
    field(dialog, "LevelIntensity")->setText("abc");
    field(dialog, "Length")->setText("6");
    dialog.accept();
    EXPECT_EQ(prompts.messages().back(), "Level range is 0.0 to 100.0");
    field(dialog, "LevelIntensity")->setText("45");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // After an accepted dialog the model holds the kind, level and length chosen in it.
    const EffectData out = model.result();
    EXPECT_EQ(out.E_Cmd, kLevel);
    EXPECT_EQ(out.E_LevelValue, 45.0f);
    EXPECT_EQ(out.E_Length, 6);
}

TEST(ModifyEffectDialog, DeleteAsksOverTheOpenDialog) {
    MyDocument doc;
    EffectEditorModel model(effect(kLevel, 0, 0, 50), doc, false);
    ScriptedPrompts prompts;
    ModifyEffectDialog dialog(model, prompts);
    dialog.show();
    field(dialog, "LevelIntensity")->setText("12");
    QPushButton* remove = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Delete Effect")
            remove = b;
    ASSERT_NE(remove, nullptr);

    // The queued No leaves the dialog open, with no delete flagged and the typed 12 kept; the
    // question is asked with the dialog still shown.
    prompts.queueAnswer(Answer::No);
    remove->click();
    EXPECT_EQ(prompts.entries().back().text, "Do You REALLY want to Remove this Effect from your Channel?");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.deleteRequested());
    EXPECT_EQ(field(dialog, "LevelIntensity")->text(), "12");

    // A Yes flags the delete and closes the dialog as Accepted, even though the level field holds
    // an edit that was never checked.
    prompts.queueAnswer(Answer::Yes);
    remove->click();
    EXPECT_TRUE(dialog.deleteRequested());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ModifyEffectDialog, DefaultsKeepTheirKind) {
    MyDocument doc;
    // A model made for defaults keeps the kind it was made with: the other kind's button is
    // disabled and clicking it changes nothing.
    EffectEditorModel model = EffectEditorModel::forDefaults(kRampUp, doc);
    ScriptedPrompts prompts;
    ModifyEffectDialog dialog(model, prompts);
    kindButton(dialog, "Ramp Down")->click();
    EXPECT_FALSE(kindButton(dialog, "Ramp Down")->isEnabled());
    EXPECT_TRUE(kindButton(dialog, "Ramp UP")->isChecked());
    field(dialog, "StartValue")->setText("5");
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Only the ramp-up start is written from the edit; the ramp-down start keeps 100.
    model.storeDefaults(doc);
    EXPECT_EQ(doc.DefaultRampUpStart, 5.0f);
    EXPECT_EQ(doc.DefaultRampDnStart, 100.0f);
}

TEST(ModifyEffectDialog, WholeEffectChoiceOnlyForAChaseOverAPixelPlane) {
    MyDocument doc;
    ScriptedPrompts prompts;
    using M = EffectEditorModel::Mode;
    // Each case is mode, pixel plane, expected visibility: the box shows only in OverControl mode
    // over a pixel plane.
    const std::tuple<M, bool, bool> cases[] = {
        {M::Effect, true, false}, {M::OverControl, false, false}, {M::OverControl, true, true}};
    for (const auto& [mode, pixelPlane, shown] : cases) {
        // The same prompts object serves every case; only the model differs.
        EffectEditorModel model(effect(kRampUp, 0, 100, 0), doc, true, mode, pixelPlane);
        ModifyEffectDialog dialog(model, prompts);
        const auto* box = dialog.findChild<QCheckBox*>("WholeEffect");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isVisibleTo(&dialog), shown) << static_cast<int>(mode) << pixelPlane;
    }
}

TEST(ModifyPixelPlaneDialog, SpeedAndRanges) {
    EffectData e;
    e.E_Cmd = kPixelPlane;
    e.E_Length = 50;
    e.E_MaxPixelPlaneTics = 10;
    PixelPlaneEditorModel model(e);
    ScriptedPrompts prompts;
    ModifyPixelPlaneDialog dialog(model, prompts);
    // 120 is over the 0 to 100 range, so the first accept is refused with that message.
    dialog.findChild<QLineEdit*>("FadeInStart")->setText("120");
    dialog.accept();
    EXPECT_EQ(prompts.messages().back(), "Front RampUp Starting Value range is 0 to 100");
    dialog.findChild<QLineEdit*>("FadeInStart")->setText("20");
    // The combo box is reached as the first one found, with no object name; with 10 tics the
    // length becomes 20 in place of the 50 set above.
    dialog.findChild<QComboBox*>()->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.result().E_Length, 20); // 10 columns at half speed
}

} // namespace
} // namespace vxo
