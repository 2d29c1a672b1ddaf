#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

// Phoneme ids are those of the American English phone set (10 aa ... 49 zh); 7 is silence,
// 0..9 and 50 are boundaries and marks, ids above 50 are ignored.
inline constexpr int kSilencePhoneme = 7;
inline constexpr int kLastPhoneme = 50;
// The most ids one spoken word records.
inline constexpr std::size_t kMaxWordPhonemes = 100;
// The dictionary's phoneme field and word key, in bytes.
inline constexpr std::size_t kPhonemeFieldBytes = 50;
inline constexpr std::size_t kWordKeyBytes = 49;

// The class (1..9) of a phoneme id; 0 for none (marks, silence, unknown ids).
int phonemeClass(int id);
// The id of a CMU dictionary phone ("AH", "ah0", "HH"): letter case and stress digits ignored.
std::optional<int> cmuPhonemeId(std::string_view phone);
// The phone name of an id ("ah"), empty when the id is not a phone.
std::string_view phonemeName(int id);

// Mouth positions 1..10 by name: "AI", "E", "FV", "L", "mbp", "O", "U", "WQ", "etc", "rst".
inline constexpr std::array<std::string_view, 10> kMouthPositionNames = {"AI", "E",  "FV", "L",   "mbp",
                                                                         "O",  "U",  "WQ", "etc", "rst"};
// The name of a position id, empty for 0 or an id out of range.
std::string_view mouthPositionName(int id);
// The id whose name equals the text exactly; 0 when there is none.
int mouthPositionId(std::string_view name);
// The phoneme classes 1..10 as the face tables label them.
inline constexpr std::array<std::string_view, 10> kPhonemeClassNames = {
    "AI", "etc", "E", "FV", "L", "MBP", "O", "U", "WQ", "rest"};

// One espeak-ng phoneme mnemonic and the phones of the CMU set it stands for.
struct EspeakPhone {
    std::string_view mnemonic;
    std::string_view phones; // blank-separated CMU phones; empty for pauses and marks
};
// The translation of espeak-ng's American English mnemonics.
std::span<const EspeakPhone> espeakPhoneTable();
// The phone ids of one mnemonic; an unknown one is tried again without its length and
// variant marks (':', '#', digits) and gives nothing when still unknown.
std::vector<int> espeakPhonemeIds(std::string_view mnemonic);

// Records the ids of one word as the speech engine reports them: at most kMaxWordPhonemes,
// an id equal to the one recorded just before is dropped.
class PhonemeRecorder {
public:
    void add(int id);
    const std::vector<int>& ids() const { return m_ids; }
    void clear() { m_ids.clear(); }

private:
    std::vector<int> m_ids;
};

// The dictionary's phoneme text: each id but silence followed by one blank, cut at the last
// whole id that fits the phoneme field.
std::string phonemeText(std::span<const int> ids);
// The ids of a phoneme text (blank-separated numbers; anything else ends the reading).
std::vector<int> parsePhonemeText(std::string_view text);
// The ids as the dictionary keeps them: repeats collapsed, silence left out, cut to the field.
std::vector<int> storedPhonemes(std::span<const int> ids);

} // namespace vxo
