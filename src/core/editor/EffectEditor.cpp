/*
 * Implements the rules behind the Modify Effect and Modify PixelPlane Effect dialogs, and the
 * helpers that create, edit and delete an effect on one channel. EffectEditorModel copies the
 * record into public fields when built, filling an unset ramp pair or Level from the document
 * defaults. chooseKind reloads those fields on a change of kind, validate checks them in a fixed
 * order and returns the first message, and result writes them back by kind. newEffect,
 * applyEffectEdit and deleteEffectAt change the store record and the channel's per-cell key.
 * longestEffectAt gives the length limit that applyEffectEdit enforces.
 */
#include "editor/EffectEditor.h"

#include "editor/GridEditing.h"
#include "editor/Mirror.h"
#include "editor/Renderer.h"
#include "model/MyDocument.h"
#include "model/RawChan.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <mutex>
#include <string>
#include <utility>

namespace vxo {

namespace {

bool isRamp(std::uint16_t kind) {
    return kind == kRampUp || kind == kRampDown;
}

// Any kind other than Ramp Up gets the Ramp Down pair, so callers pass only ramp kinds.
std::pair<float, float> defaultPair(const MyDocument& d, std::uint16_t kind) {
    return kind == kRampUp ? std::pair{d.DefaultRampUpStart, d.DefaultRampUpEnd}
                           : std::pair{d.DefaultRampDnStart, d.DefaultRampDnEnd};
}

// Written as a negation so that NaN also counts as out of range.
bool outside(float v) {
    return !(v >= 0.0f && v <= 100.0f);
}

} // namespace

EffectEditorModel::EffectEditorModel(const EffectData& effect, const MyDocument& defaults, bool rgbChannel,
                                     Mode mode, bool pixelPlaneRow)
    : m_effect(effect), m_defaults(defaults), m_rgb(rgbChannel), m_pixelPlane(pixelPlaneRow), m_mode(mode),
      m_kind(effect.E_Cmd) {
    start = effect.E_StartValue;
    end = effect.E_EndValue;
    level = effect.E_LevelValue;
    specific = effect.E_SpecificValue;
    length = effect.E_Length;
    startColor = effect.E_RGBcolor;
    endColor = effect.E_OCcolorEnd;
    if (isRamp(m_kind)) {
        m_lastRamp = m_kind;
        // A ramp whose start and end are both 0 is treated as unset and shows the document's
        // defaults for that ramp.
        if (start == 0.0f && end == 0.0f)
            std::tie(start, end) = defaultPair(defaults, m_kind);
    }
    // A Level of 0 is likewise treated as unset.
    if (m_kind == kLevel && level == 0.0f)
        level = defaults.DefaultLevel;
}

EffectEditorModel EffectEditorModel::forDefaults(std::uint16_t kind, const MyDocument& defaults) {
    EffectData e;
    e.E_Cmd = kind;
    if (isRamp(kind))
        std::tie(e.E_StartValue, e.E_EndValue) = defaultPair(defaults, kind);
    else
        e.E_LevelValue = defaults.DefaultLevel;
    EffectEditorModel m(e, defaults, false, Mode::Defaults);
    // Defaults of 0 and 0 are what the user set: show them as they are.
    m.start = e.E_StartValue;
    m.end = e.E_EndValue;
    m.level = e.E_LevelValue;
    return m;
}

EffectEditorModel EffectEditorModel::forColors(const MyDocument& defaults, std::uint32_t startColor,
                                               std::optional<std::uint32_t> endColor,
                                               std::optional<float> level) {
    EffectData e;
    // A Level shows the level field alone; kind 0 shows no value at all.
    e.E_Cmd = level ? kLevel : 0;
    e.E_LevelValue = level.value_or(0.0f);
    e.E_RGBcolor = startColor;
    e.E_OCcolorEnd = endColor.value_or(0);
    EffectEditorModel m(e, defaults, true, Mode::Colors);
    m.level = e.E_LevelValue;
    // In Colors mode the end colour shows only when one was passed in; showsEndColor reads this
    // flag.
    m.m_endColorShown = endColor.has_value();
    return m;
}

void EffectEditorModel::chooseKind(std::uint16_t kind) {
    if (kindFixed() || kind == m_kind)
        return;
    // The fields still hold what was last shown or typed for the effect's own kind, so
    // coming back to it keeps them.
    if (isRamp(kind)) {
        // m_lastRamp is left alone when Level or Specific is chosen, so Ramp Up, then Level, then
        // Ramp Down still swaps. For example, start 10 and end 90 become 90 and 10, which keeps
        // the order valid for the new direction.
        if (isRamp(m_lastRamp) && m_lastRamp != kind)
            std::swap(start, end);
        else if (m_effect.E_Cmd != kind)
            std::tie(start, end) = defaultPair(m_defaults, kind);
        m_lastRamp = kind;
    } else if (kind == kLevel && m_effect.E_Cmd != kLevel) {
        level = m_defaults.DefaultLevel;
    }
    m_kind = kind;
}

// The length checks apply only in Effect mode. OverControl returns after the ramp checks, so its
// level and specific values are never checked.
std::optional<std::string> EffectEditorModel::validate() const {
    if (m_mode == Mode::OverControl && !isRamp(m_kind))
        return "Over Control requires Ramp Function Selected";
    if (m_mode == Mode::Effect && length == 0)
        return "Length must be 1 or Greater";
    if (m_mode == Mode::Effect && length > kMaxEffectLength)
        return std::string(kLengthTooLong);
    // A length the effect already has stays allowed: a sequence written before may hold it.
    if (m_mode == Mode::Effect && longest && length > *longest && length > m_effect.E_Length)
        return std::string(kLengthCoversNext) + std::to_string(*longest);
    if (m_kind == kRampUp && end < start)
        return "Start and End Values are reversed for Ramp UP";
    if (m_kind == kRampDown && end > start)
        return "Start and End Values are reversed for Ramp Down";
    if (isRamp(m_kind) && (outside(start) || outside(end)))
        return "Start and End range is 0.0 to 100.0";
    if (m_mode == Mode::OverControl)
        return std::nullopt;
    if (m_kind == kLevel && outside(level))
        return "Level range is 0.0 to 100.0";
    if (m_kind == kSpecific && specific > 255)
        return "Specific range is 0 to 255";
    return std::nullopt;
}

EffectData EffectEditorModel::result() const {
    EffectData e = m_effect;
    e.E_Cmd = m_kind;
    // The min keeps the 16-bit cast from wrapping in modes where validate does not check the
    // length.
    e.E_Length = static_cast<std::uint16_t>(std::min(length, kMaxEffectLength));
    // Each branch zeroes the value fields of the other kinds, so the record carries only the
    // chosen kind's values. Other kinds keep the original record's values.
    if (isRamp(m_kind)) {
        e.E_StartValue = start;
        e.E_EndValue = end;
        e.E_LevelValue = 0.0f;
    } else if (m_kind == kLevel) {
        e.E_LevelValue = level;
        e.E_StartValue = 0.0f;
        e.E_EndValue = 0.0f;
    } else if (m_kind == kSpecific) {
        e.E_SpecificValue = static_cast<std::uint16_t>(specific);
        e.E_StartValue = 0.0f;
        e.E_EndValue = 0.0f;
    }
    if (m_rgb)
        e.E_RGBcolor = startColor;
    return e;
}

// Only the two ramps and Level have defaults; any other kind leaves the document unchanged.
void EffectEditorModel::storeDefaults(MyDocument& doc) const {
    if (m_kind == kRampUp) {
        doc.DefaultRampUpStart = start;
        doc.DefaultRampUpEnd = end;
    } else if (m_kind == kRampDown) {
        doc.DefaultRampDnStart = start;
        doc.DefaultRampDnEnd = end;
    } else if (m_kind == kLevel) {
        doc.DefaultLevel = level;
    }
}

std::optional<EffectData> newEffect(Session& session, EffectStore& store, std::uint16_t kind,
                                    RawChan& channel, std::uint32_t startCell, std::uint16_t length,
                                    std::uint32_t color) {
    EffectData e = session.newEffect();
    e.E_Cmd = kind;
    e.E_Length = length;
    const MyDocument& doc = session.document();
    if (isRamp(kind))
        std::tie(e.E_StartValue, e.E_EndValue) = defaultPair(doc, kind);
    else if (kind == kLevel)
        e.E_LevelValue = doc.DefaultLevel;
    if (channel.h_RGB != 0)
        e.E_RGBcolor = color;
    // The key is set inside the same exclusive call, and only after the store accepted the record.
    // A refusal leaves the channel untouched.
    return store.exclusive([&]() -> std::optional<EffectData> {
        if (store.addNewEffect(e, session.keys()) != kStoreOk)
            return std::nullopt;
        channel.ChanEffects.set(startCell, e.E_Guid);
        return e;
    });
}

bool effectEditable(const RawChan& channel, const EffectData& effect) {
    // Special means a special channel that is neither a segment channel nor a lighting segment.
    const bool special =
        channel.h_SpecialChannel != 0 && channel.h_SegmentChannel == 0 && channel.h_LightingSegment == 0;
    return effect.E_SegmentMismatchEffect == 0 && !special && effect.E_Cmd != kPixelPlaneAllOff;
}

std::uint32_t longestEffectAt(Session& session, Renderer& renderer, const RawChan& channel,
                              std::uint32_t cell) {
    const auto last = lastCellOf(session, channel);
    // Returns 0 when the channel has no last cell or the cell lies past it.
    if (!last || cell > *last)
        return 0;
    // Example: last cell 99 and cell 90 give 10. An overlapping effect that starts at 95 cuts this
    // to 5. Effects starting at or before the cell, including this one, do not limit it.
    std::uint32_t longest = std::min(*last - cell + 1, kMaxEffectLength);
    for (const Covering& o : renderer.effectsOverlapping(
             channel, cell, std::min<std::uint64_t>(std::uint64_t{cell} + longest - 1, *last)))
        if (o.first > cell)
            longest = std::min(longest, o.first - cell);
    return longest;
}

bool applyEffectEdit(Session& session, EffectStore& store, Renderer& renderer, RawChan& channel,
                     std::uint32_t cell, const EffectData& edited) {
    // The key check confirms that the edited effect still starts at this cell on this channel.
    if (!effectEditable(channel, edited) || channel.ChanEffects.at(cell) != edited.E_Guid)
        return false;
    {
        EffectData before;
        if (store.readEffect(edited.E_Guid, before) != kStoreOk)
            return false;
        // The limit applies only when the effect grows, the same rule validate keeps for lengths
        // the effect already has.
        if (edited.E_Length > before.E_Length &&
            edited.E_Length > longestEffectAt(session, renderer, channel, cell))
            return false;
    }
    if (store.rewriteEffect(edited) != kStoreOk)
        return false;
    // Only a segment parent mirrors the change onto its members.
    if (channel.h_SegmentChannel != 0)
        mirrorModify(session, store, channel, cell, edited);
    session.flags().modified = true;
    renderer.renderCell(channel, cell);
    return true;
}

// Only the start key is cleared, and on a parent the members' keys too. The store record is not
// removed and nothing is rendered here.
bool deleteEffectAt(Session& session, RawChan& channel, std::uint32_t cell) {
    if (channel.ChanEffects.at(cell) == 0)
        return false;
    if (channel.h_SegmentChannel != 0)
        mirrorDelete(session, channel, cell);
    channel.ChanEffects.set(cell, 0);
    session.flags().modified = true;
    return true;
}

PixelPlaneEditorModel::PixelPlaneEditorModel(const EffectData& effect) : m_effect(effect) {
    fadeInStart = effect.E_StartPixelPlaneRUIntensity;
    fadeInTics = effect.E_StartPixelPlaneRUIntensityLength;
    fadeOutEnd = effect.E_EndPixelPlaneRUIntensity;
    fadeOutTics = effect.E_EndPixelPlaneRUIntensityLength;
    // A stored speed outside 1..4 opens as full speed.
    speed = effect.E_PixelPlaneExtend >= 1 && effect.E_PixelPlaneExtend <= 4 ? effect.E_PixelPlaneExtend : 1;
}

std::optional<std::string> PixelPlaneEditorModel::validate() const {
    if (outside(fadeInStart))
        return "Front RampUp Starting Value range is 0 to 100";
    if (outside(fadeOutEnd))
        return "End RampDown Ending Value range is 0 to 100";
    // The tic counts are stored in 16-bit fields.
    if (fadeInTics > 65535 || fadeOutTics > 65535)
        return "Number of Tics to Ramp Over is too large";
    if (speed < 1 || speed > 4)
        return "Choose Full, Half, Third or Quarter Speed";
    return std::nullopt;
}

EffectData PixelPlaneEditorModel::result() const {
    EffectData e = m_effect;
    e.E_StartPixelPlaneRUIntensity = fadeInStart;
    e.E_StartPixelPlaneRUIntensityLength = static_cast<std::uint16_t>(fadeInTics);
    e.E_EndPixelPlaneRUIntensity = fadeOutEnd;
    e.E_EndPixelPlaneRUIntensityLength = static_cast<std::uint16_t>(fadeOutTics);
    e.E_PixelPlaneExtend = speed;
    // The product is taken in 32 bits so it cannot wrap. Example: 100 max tics at speed 2 gives
    // 200, so a length of 300 becomes 200 while a length of 150 stays.
    const std::uint32_t whole = std::uint32_t{e.E_MaxPixelPlaneTics} * speed;
    if (whole < e.E_Length)
        e.E_Length = static_cast<std::uint16_t>(whole);
    return e;
}

} // namespace vxo
