#pragma once

#include "model/EffectData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

class Session;
class EffectStore;
class Renderer;
struct MyDocument;
struct RawChan;

inline constexpr std::string_view kDeleteEffectQuestion =
    "Do You REALLY want to Remove this Effect from your Channel?";
inline constexpr std::string_view kModifyEffectNull = "Modify Effect - Effect Location NULL";
inline constexpr std::string_view kModifyEffectNotInChannel = "Modify Effect - Guid not Found in Channel";
// An effect's length is stored in 16 bits.
inline constexpr std::uint32_t kMaxEffectLength = 65535;
inline constexpr std::string_view kLengthTooLong = "Length must be 65535 or Less";
// Followed by the longest length that fits.
inline constexpr std::string_view kLengthCoversNext =
    "The Effect can not Cover the next Effect or run past the Channel's End - the Longest it can be is ";

// The rules of the "Modify Effect" dialog: which values show for a kind, what a change of
// kind loads, the checks on OK and what OK writes back. The Qt dialog only shows this.
class EffectEditorModel {
public:
    enum class Mode {
        Effect,      // an effect on a channel
        Defaults,    // the document's defaults for new effects
        OverControl, // the ramp of a horizontal chase
        Colors,      // colours only (and a level): the colour commands and Fill
    };

    // Opens on an effect (Mode::Effect / OverControl) with the document's defaults at hand.
    EffectEditorModel(const EffectData& effect, const MyDocument& defaults, bool rgbChannel,
                      Mode mode = Mode::Effect, bool pixelPlaneRow = false);
    // Opens on the defaults of one kind (Ramp Up, Ramp Down or Level).
    static EffectEditorModel forDefaults(std::uint16_t kind, const MyDocument& defaults);
    // The colour-only editor: the start colour, with the end colour and the level field when
    // given. OK writes back startColor, endColor and level.
    static EffectEditorModel forColors(const MyDocument& defaults, std::uint32_t startColor,
                                       std::optional<std::uint32_t> endColor = std::nullopt,
                                       std::optional<float> level = std::nullopt);

    Mode mode() const { return m_mode; }
    GuidKey key() const { return m_effect.E_Guid; }
    bool colorsShown() const { return m_rgb; }
    bool showsEndColor() const { return m_rgb && (m_mode != Mode::Colors || m_endColorShown); }
    // Type, values other than the level, length, "Just Color Shift" and "Delete Effect".
    bool showsEffectFields() const { return m_mode != Mode::Colors; }

    std::uint16_t kind() const { return m_kind; }
    // The defaults are edited one kind at a time and stored back to that kind.
    bool kindFixed() const { return m_mode == Mode::Defaults || m_mode == Mode::Colors; }
    // Chooses a kind: a ramp chosen after the other ramp swaps start and end; otherwise a ramp
    // or a Level takes the kind's defaults unless the effect itself is of that kind.
    void chooseKind(std::uint16_t kind);
    bool showsRampValues() const { return m_kind == kRampUp || m_kind == kRampDown; }
    bool showsLevel() const { return m_kind == kLevel; }
    bool showsSpecific() const { return m_kind == kSpecific; }
    // "Do Complete effect" only matters to a colour chase over a pixel plane.
    bool showsWholeEffectChoice() const { return m_mode == Mode::OverControl && m_pixelPlane; }

    // The values as entered (the dialog writes them back here).
    float start = 0;
    float end = 0;
    float level = 0;
    std::uint32_t specific = 0;
    std::uint32_t length = 0;
    std::uint32_t startColor = 0;
    std::uint32_t endColor = 0;
    bool justColorShift = false;
    bool pixelPlaneWhole = false;
    // The longest the effect may grow to on its row (longestEffectAt); unset: not checked.
    std::optional<std::uint32_t> longest;

    // The first failing check's message, or nullopt when OK may close the dialog.
    std::optional<std::string> validate() const;
    // The record as OK writes it (call after validate()).
    EffectData result() const;
    // Stores the defaults mode's values in the document.
    void storeDefaults(MyDocument& doc) const;

private:
    EffectData m_effect;
    const MyDocument& m_defaults;
    bool m_rgb = false;
    bool m_pixelPlane = false;
    Mode m_mode = Mode::Effect;
    std::uint16_t m_kind = 0;
    std::uint16_t m_lastRamp = 0;
    bool m_endColorShown = false;
};

// A new effect of a kind with the document's defaults for it, added to the store and put at
// the start cell. On an RGB channel it takes the given colour. Mirroring onto members and
// rendering are left to the caller. nullopt when the store refused it (the store has said why).
std::optional<EffectData> newEffect(Session& session, EffectStore& store, std::uint16_t kind,
                                    RawChan& channel, std::uint32_t startCell, std::uint16_t length,
                                    std::uint32_t color);

// The most cells the effect starting at the cell may cover: up to the next effect of the row
// and the row's last cell.
std::uint32_t longestEffectAt(Session& session, Renderer& renderer, const RawChan& channel,
                              std::uint32_t cell);

// Writes an edited effect back: rewrite in the store, mirror onto segment members, render the
// cell. Effects that may not be modified (segment mismatch, special channels, all-off pixel
// planes) are left alone, and so is an edit that lengthens the effect over another effect
// or past the row's end; returns false then.
bool applyEffectEdit(Session& session, EffectStore& store, Renderer& renderer, RawChan& channel,
                     std::uint32_t cell, const EffectData& edited);
// "Delete Effect", once the user has said yes to kDeleteEffectQuestion: clears the start key
// (and the members' on a parent).
bool deleteEffectAt(Session& session, RawChan& channel, std::uint32_t cell);
// Whether an effect on this channel may be opened in the editor at all.
bool effectEditable(const RawChan& channel, const EffectData& effect);

// The "Modify PixelPlane Effect" dialog's rules.
class PixelPlaneEditorModel {
public:
    explicit PixelPlaneEditorModel(const EffectData& effect);

    float fadeInStart = 0; // 0..100
    std::uint32_t fadeInTics = 0;
    float fadeOutEnd = 0; // 0..100
    std::uint32_t fadeOutTics = 0;
    std::uint16_t speed = 1; // 1 full .. 4 quarter

    std::optional<std::string> validate() const;
    // The record with the values stored; the length is cut to columns x speed when shorter.
    EffectData result() const;

private:
    EffectData m_effect;
};

} // namespace vxo
