#include "editor/EffectEditor.h"
#include "EditorFixture.h"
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
    m.start = 25; // typed
    m.chooseKind(kLevel);
    EXPECT_EQ(m.level, 100.0f);
    m.chooseKind(kRampDown); // the last ramp choice was Ramp UP, with Level in between: swap
    EXPECT_EQ(m.start, 80.0f);
    EXPECT_EQ(m.end, 25.0f);
    m.chooseKind(kRampUp); // after Ramp Down: swap back
    EXPECT_EQ(m.start, 25.0f);
    EXPECT_EQ(m.end, 80.0f);

    EffectEditorModel down(ramp(kRampDown, 100, 10), doc, false);
    down.end = 5; // typed
    down.chooseKind(kLevel);
    down.chooseKind(kRampDown); // the effect's own kind: what was typed stays
    EXPECT_EQ(down.start, 100.0f);
    EXPECT_EQ(down.end, 5.0f);

    EffectData lvl;
    lvl.E_Cmd = kLevel;
    lvl.E_LevelValue = 33;
    EffectEditorModel fromLevel(lvl, doc, false);
    fromLevel.level = 40;            // typed
    fromLevel.chooseKind(kRampDown); // not the effect's kind: its defaults
    EXPECT_EQ(fromLevel.start, 100.0f);
    EXPECT_EQ(fromLevel.end, 0.0f);
    fromLevel.chooseKind(kLevel); // the effect's own kind: what was typed stays
    EXPECT_EQ(fromLevel.level, 40.0f);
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
        {M::Effect, kLevel, 0, 0, 50, 0, 65536, "Length must be 65535 or Less"},
        {M::Effect, kLevel, 0, 0, 50, 0, 65535, nullptr},
        {M::OverControl, kLevel, 0, 0, 50, 0, 4, "Over Control requires Ramp Function Selected"},
        {M::OverControl, kRampUp, 0, 100, 0, 0, 0, nullptr}, // no length check in over-control
        {M::OverControl, kRampUp, 0, 100, 0, 0, 70000, nullptr},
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
    EXPECT_TRUE(defaults.kindFixed());
    defaults.chooseKind(kRampUp); // the defaults of the kind opened are the ones stored
    EXPECT_EQ(defaults.kind(), kRampDown);
    defaults.start = 90;
    defaults.end = 5;
    defaults.storeDefaults(doc);
    EXPECT_EQ(doc.DefaultRampDnStart, 90.0f);
    EXPECT_EQ(doc.DefaultRampDnEnd, 5.0f);
    EXPECT_EQ(doc.DefaultRampUpStart, 0.0f);
    EXPECT_EQ(doc.DefaultRampUpEnd, 100.0f);
}

// The colour-only editor of the colour commands: colours always, the end colour and the level
// field only when the command asks, no effect fields, and the level checked when shown.
TEST(EffectEditor, ColourOnlyEditorShowsWhatItsCommandAsks) {
    MyDocument doc;
    doc.DefaultLevel = 30; // the command's own preset wins
    auto fill = EffectEditorModel::forColors(doc, 0xFFFFFF, std::nullopt, 100.0f);
    EXPECT_TRUE(fill.colorsShown());
    EXPECT_FALSE(fill.showsEndColor());
    EXPECT_FALSE(fill.showsEffectFields());
    EXPECT_TRUE(fill.showsLevel());
    EXPECT_FALSE(fill.showsRampValues());
    EXPECT_EQ(fill.level, 100.0f);
    EXPECT_EQ(fill.startColor, 0xFFFFFFu);
    fill.chooseKind(kRampUp); // the kind is not the user's to choose here
    EXPECT_TRUE(fill.showsLevel());
    fill.level = 101;
    EXPECT_EQ(fill.validate().value_or("(accepted)"), "Level range is 0.0 to 100.0");
    fill.level = 0; // a dark fill is allowed, and no length is asked for
    EXPECT_FALSE(fill.validate().has_value());

    auto chase = EffectEditorModel::forColors(doc, 0x0000FF, 0xFF0000u);
    EXPECT_TRUE(chase.showsEndColor());
    EXPECT_FALSE(chase.showsLevel());
    EXPECT_EQ(chase.endColor, 0xFF0000u);
    EXPECT_FALSE(chase.validate().has_value());

    auto colour = EffectEditorModel::forColors(doc, 0x123456);
    EXPECT_FALSE(colour.showsEndColor());
    EXPECT_FALSE(colour.showsLevel());
    EXPECT_EQ(colour.startColor, 0x123456u);

    // The other modes still show the effect's fields and the end colour on RGB rows.
    EffectEditorModel effect(ramp(kRampUp, 0, 100), doc, true);
    EXPECT_TRUE(effect.showsEffectFields());
    EXPECT_TRUE(effect.showsEndColor());
}

using NewEffect = test::EditorFixture;

TEST_F(NewEffect, TakesTheDefaultsOfItsKindAndIsStored) {
    MyDocument& doc = session.document();
    doc.DefaultRampUpStart = 10;
    doc.DefaultRampUpEnd = 90;
    doc.DefaultRampDnStart = 80;
    doc.DefaultRampDnEnd = 20;
    doc.DefaultLevel = 70;
    RawChan& rgb = channel("RGB", 1);
    RawChan& plain = channel("plain");
    struct Case {
        std::uint16_t kind;
        RawChan* row;
        float start, end, level;
        std::uint32_t color;
    };
    const Case cases[] = {
        {kRampUp, &rgb, 10, 90, 0, 0x123456}, {kRampDown, &rgb, 80, 20, 0, 0x123456},
        {kLevel, &rgb, 0, 0, 70, 0x123456},   {kSpecific, &rgb, 0, 0, 0, 0x123456},
        {kLevel, &plain, 0, 0, 70, 0}, // no colour on a channel without colours
    };
    std::uint32_t cell = 0;
    for (const auto& c : cases) {
        session.flags().modified = false;
        const auto made = newEffect(session, store, c.kind, *c.row, cell, 3, 0x123456);
        ASSERT_TRUE(made);
        EXPECT_NE(made->E_Guid, 0u);
        EXPECT_EQ(c.row->ChanEffects.at(cell), made->E_Guid);
        EXPECT_TRUE(session.flags().modified);
        EffectData stored;
        ASSERT_EQ(store.readEffect(made->E_Guid, stored), kStoreOk);
        EXPECT_EQ(stored, *made);
        EffectData expected; // cleared but for the kind's own values
        expected.E_Guid = made->E_Guid;
        expected.E_Cmd = c.kind;
        expected.E_Length = 3;
        expected.E_StartValue = c.start;
        expected.E_EndValue = c.end;
        expected.E_LevelValue = c.level;
        expected.E_RGBcolor = c.color;
        EXPECT_EQ(stored, expected) << c.kind;
        cell += 5;
    }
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
