#pragma once

#include "channels/DisplayGroups.h"
#include "faces/VocalSheet.h"
#include "model/FaceTables.h"
#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class EffectStore;
class PronunciationDictionary;
class Progress;
class Renderer;
class Session;
struct RawChan;

inline constexpr std::string_view kWordGuidMissing = "Error - Animation Word Guid Missing";
inline constexpr std::string_view kMouthGuidMissing = "Error - Animation Mouth Guid Missing";
inline constexpr std::string_view kWordGuidInvalid = "Error - Word Guid Not in a Valid Channel";
inline constexpr std::string_view kMouthGuidInvalid = "Error - Mouth Guid Not in a Valid Channel";
inline constexpr std::string_view kNotInWorkGroup =
    "We can Not Proceed\r\n\r\nThe Following Channels are NOT in your Viewable Work Group\r\n\r\n";
inline constexpr std::string_view kNoMouthChannelForUpdate = "Can't Find Mouth Channel for Update";

// A word's mouth positions for a face: position ids (0 where the face leaves the phoneme's
// class unassigned), consecutive repeats collapsed, and the text "AI, mbp, " of their names.
struct WordPositions {
    std::vector<int> positions;
    std::string text;
};
WordPositions wordMouthPositions(const PronunciationDictionary& dictionary, const FaceMouthTable& table,
                                 std::size_t face, std::string_view word);

// One line of the animation window: a word of the face's vocal rows.
struct AnimationWord {
    std::string word;
    std::string time;      // the row's time text, on its first word only
    bool firstOfRow = false;
    WordPositions positions;
};
std::vector<AnimationWord> animationWords(const std::vector<VocalRow>& rows,
                                          const PronunciationDictionary& dictionary, const FaceMouthTable& table,
                                          std::size_t face);

// The checks of "Place Animation Effects" for a face (0..19) against the grid's rows; the
// message that refuses, or nullopt.
std::optional<std::string> animationRefusal(const Session& session, std::size_t face,
                                            const std::vector<GuidKey>& gridRows);

// What placing one word made.
struct PlacedWord {
    bool placed = false;
    std::string refusal;                 // why nothing was placed
    std::uint32_t mouthEffects = 0;
    std::uint32_t lightCopies = 0;
    std::vector<RawChan*> touched;       // channels whose cells changed
};

// The channels placing on a face may change (for undo recording): its Word and Mouth
// channels and every channel of its positions.
std::vector<RawChan*> faceChannelsOf(Session& session, std::size_t face);

// Places a word as the Space key does over a box of cells first..last on the face's Word
// channel: the word effect over the box, one mouth effect per position (unassigned ones and
// those without channels skipped) from the first cell on, each copied onto its position's
// channels; the copied cells rendered. Nothing is placed where an effect already lies on the
// Word or Mouth channel, or when the box leaves the channel.
PlacedWord placeAnimationWord(Session& session, EffectStore& store, Renderer& renderer, std::size_t face,
                              std::string_view word, const std::vector<int>& positions, std::uint32_t firstCell,
                              std::uint32_t lastCell);

// Faces (0..19) whose mouth table assigns every class.
std::vector<std::size_t> completeFaces(const FaceMouthTable& table);

// "ReGenerate Lighting Channels for Face": light copies of every mouth effect of the face's
// Mouth channel, then every channel that got copies rendered whole. The number of copies, or
// the refusal.
struct Regenerated {
    bool done = false;
    std::string refusal;
    std::uint32_t copies = 0;
    std::vector<RawChan*> touched;
};
Regenerated regenerateFace(Session& session, EffectStore& store, Renderer& renderer, std::size_t face,
                           Progress& progress);

} // namespace vxo
