#include "editor/EffectEditor.h"
#include "model/MyDocument.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

EffectData ramp(std::uint16_t kind, float s, float e, std::uint16_t len = 8) {
    EffectData d;
    d.E_Guid = 42;
    d.E_Cmd = kind;
    d.E_StartValue = s;
    d.E_EndValue = e;
    d.E_Length = len;
    return d;
}

TEST(EffectEditor, OpeningShowsDefaultsForEmptyValues) {
    MyDocument doc;
    doc.DefaultRampUpStart = 10;
    doc.DefaultRampUpEnd = 90;
    doc.DefaultLevel = 70;
    EffectEditorModel up(ramp(kRampUp, 0, 0), doc, false);
    EXPECT_EQ(up.start, 10.0f);
    EXPECT_EQ(up.end, 90.0f);
    EffectData lvl;
    lvl.E_Cmd = kLevel;
    EXPECT_EQ(EffectEditorModel(lvl, doc, false).level, 70.0f);
    EXPECT_FALSE(EffectEditorModel(lvl, doc, false).colorsShown());
}

TEST(EffectEditor, ChangingKindSwapsRampsOrLoadsDefaults) {
    MyDocument doc; // ramp up 0..100, ramp down 100..0, level 100
    EffectEditorModel m(ramp(kRampUp, 20, 80), doc, true);
    m.chooseKind(kRampDown); // from Ramp UP: values swap
    EXPECT_EQ(m.start, 80.0f);
    EXPECT_EQ(m.end, 20.0f);
    m.chooseKind(kLevel);
    EXPECT_EQ(m.level, 100.0f);
    m.chooseKind(kRampUp); // last ramp was Ramp Down: swap back
    EXPECT_EQ(m.start, 20.0f);
    EXPECT_EQ(m.end, 80.0f);

    EffectData lvl;
    lvl.E_Cmd = kLevel;
    lvl.E_LevelValue = 33;
    EffectEditorModel fromLevel(lvl, doc, false);
    fromLevel.chooseKind(kRampDown); // not the effect's kind: its defaults
    EXPECT_EQ(fromLevel.start, 100.0f);
    EXPECT_EQ(fromLevel.end, 0.0f);
    fromLevel.chooseKind(kLevel); // the effect's own kind: its own value
    EXPECT_EQ(fromLevel.level, 33.0f);
}

TEST(EffectEditor, FirstFailingCheckIsReported) {
    MyDocument doc;
    struct Case {
        EffectEditorModel::Mode mode;
        std::uint16_t kind;
        float start, end, level;
        std::uint32_t specific, length;
        const char* message; // nullptr = accepted
    };
    using M = EffectEditorModel::Mode;
    const Case cases[] = {
        {M::Effect, kRampUp, 0, 100, 0, 0, 0, "Length must be 1 or Greater"},
        {M::Effect, kRampUp, 60, 40, 0, 0, 4, "Start and End Values are reversed for Ramp UP"},
        {M::Effect, kRampDown, 40, 60, 0, 0, 4, "Start and End Values are reversed for Ramp Down"},
        {M::Effect, kRampUp, 0, 101, 0, 0, 4, "Start and End range is 0.0 to 100.0"},
        {M::Effect, kRampDown, 0, -1, 0, 0, 4, "Start and End range is 0.0 to 100.0"},
        {M::Effect, kLevel, 0, 0, 100.5f, 0, 4, "Level range is 0.0 to 100.0"},
        {M::Effect, kSpecific, 0, 0, 0, 256, 4, "Specific range is 0 to 255"},
        {M::Effect, kSpecific, 0, 0, 0, 255, 4, nullptr},
        {M::OverControl, kLevel, 0, 0, 50, 0, 4, "Over Control requires Ramp Function Selected"},
        {M::OverControl, kRampUp, 0, 100, 0, 0, 0, nullptr}, // no length check in over-control
        {M::Defaults, kLevel, 0, 0, 100, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        EffectEditorModel m(ramp(c.kind, 0, 0), doc, false, c.mode);
        m.chooseKind(c.kind);
        m.start = c.start;
        m.end = c.end;
        m.level = c.level;
        m.specific = c.specific;
        m.length = c.length;
        const auto r = m.validate();
        if (c.message)
            EXPECT_EQ(r.value_or("(accepted)"), c.message);
        else
            EXPECT_FALSE(r.has_value()) << *r;
    }
}

TEST(EffectEditor, OkWritesTheValuesOfTheChosenKind) {
    MyDocument doc;
    EffectData e = ramp(kRampUp, 10, 90);
    e.E_LevelValue = 55;
    EffectEditorModel m(e, doc, true);
    m.chooseKind(kLevel);
    m.level = 42;
    m.length = 12;
    m.startColor = 0x00FF00;
    const EffectData out = m.result();
    EXPECT_EQ(out.E_Guid, 42u);
    EXPECT_EQ(out.E_Cmd, kLevel);
    EXPECT_EQ(out.E_LevelValue, 42.0f);
    EXPECT_EQ(out.E_StartValue, 0.0f);
    EXPECT_EQ(out.E_EndValue, 0.0f);
    EXPECT_EQ(out.E_Length, 12);
    EXPECT_EQ(out.E_RGBcolor, 0x00FF00u);

    auto defaults = EffectEditorModel::forDefaults(kRampDown, doc);
    defaults.start = 90;
    defaults.end = 5;
    defaults.storeDefaults(doc);
    EXPECT_EQ(doc.DefaultRampDnStart, 90.0f);
    EXPECT_EQ(doc.DefaultRampDnEnd, 5.0f);
}

TEST(PixelPlaneEditor, StoresFadesAndCutsTheLengthToTheFile) {
    EffectData e;
    e.E_Cmd = kPixelPlane;
    e.E_Length = 100;
    e.E_MaxPixelPlaneTics = 30;
    PixelPlaneEditorModel m(e);
    EXPECT_EQ(m.speed, 1); // 0 counts as full speed
    m.fadeInStart = 20;
    m.fadeInTics = 5;
    m.speed = 3;
    ASSERT_FALSE(m.validate());
    EffectData out = m.result();
    EXPECT_EQ(out.E_PixelPlaneExtend, 3);
    EXPECT_EQ(out.E_Length, 90); // 30 columns at a third of the speed
    EXPECT_EQ(out.E_StartPixelPlaneRUIntensityLength, 5);
    m.fadeOutEnd = 150;
    EXPECT_TRUE(m.validate());
}

} // namespace
} // namespace vxo
