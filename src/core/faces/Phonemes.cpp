/*
 * Maps phonemes between their spellings and numeric ids, and ids to mouth classes, using the fixed
 * kPhones table. CMU dictionary phones reach ids through cmuPhonemeId; espeak-ng mnemonics go
 * through kEspeak to CMU phone strings and then the same lookup. Phoneme lists are also kept as
 * text of decimal ids, and storedPhonemes gives the ids that survive PhonemeRecorder's limits and
 * the text field's size. Every lookup is a linear scan of these small tables.
 */
#include "faces/Phonemes.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vxo {

namespace {

struct Phone {
    std::string_view name;
    int id;
    int cls;
};

// The American English phone set with its ids and the mouth classes they fall into.
constexpr Phone kPhones[] = {
    {"aa", 10, 1}, {"ae", 11, 1}, {"ah", 12, 1}, {"ao", 13, 7}, {"aw", 14, 7}, {"ax", 15, 7},
    {"ay", 16, 1}, {"b", 17, 6},  {"ch", 18, 2}, {"d", 19, 2},  {"dh", 20, 2}, {"eh", 21, 3},
    {"er", 22, 3}, {"ey", 23, 3}, {"f", 24, 4},  {"g", 25, 2},  {"h", 26, 2},  {"ih", 27, 1},
    {"iy", 28, 3}, {"jh", 29, 2}, {"k", 30, 2},  {"l", 31, 5},  {"m", 32, 6},  {"n", 33, 2},
    {"ng", 34, 2}, {"ow", 35, 7}, {"oy", 36, 9}, {"p", 37, 6},  {"r", 38, 2},  {"s", 39, 2},
    {"sh", 40, 2}, {"t", 41, 2},  {"th", 42, 2}, {"uh", 43, 8}, {"uw", 44, 8}, {"v", 45, 4},
    {"w", 46, 9},  {"y", 47, 2},  {"z", 48, 2},  {"zh", 49, 2},
};

// espeak-ng (voice en-us) mnemonics in the CMU dictionary's phones. Schwa is "ah" as the CMU
// dictionary writes it; r-coloured vowels split into vowel and "r" where CMU does the same;
// the flap and the glottal stop are heard as "t"; syllabic consonants keep their consonant.
constexpr EspeakPhone kEspeak[] = {
    // vowels
    {"a", "ae"},
    {"a#", "ah"},
    {"aa", "aa"},
    {"A", "aa"},
    {"A:", "aa"},
    {"A@", "aa r"},
    {"A#", "aa"},
    {"aI", "ay"},
    {"aI@", "ay er"},
    {"aI3", "ay er"},
    {"aU", "aw"},
    {"aU@", "aw er"},
    {"e", "eh"},
    {"e@", "eh r"},
    {"eI", "ey"},
    {"E", "eh"},
    {"E2", "eh"},
    {"E3", "eh"},
    {"@", "ah"},
    {"@2", "ah"},
    {"@5", "ah"},
    {"@L", "ah l"},
    {"@-", "ah"},
    {"@r", "er"},
    {"3", "er"},
    {"3:", "er"},
    {"3:r", "er"},
    {"i", "iy"},
    {"i:", "iy"},
    {"i@", "ih r"},
    {"i@3", "ih r"},
    {"I", "ih"},
    {"I#", "ih"},
    {"I2", "ih"},
    {"I2#", "ih"},
    {"0", "aa"},
    {"0#", "aa"},
    {"O", "ao"},
    {"O:", "ao"},
    {"O@", "ao r"},
    {"O2", "ao"},
    {"o@", "ao r"},
    {"oU", "ow"},
    {"oU#", "ow"},
    {"OI", "oy"},
    {"u", "uw"},
    {"u:", "uw"},
    {"U", "uh"},
    {"U@", "uh r"},
    {"u@", "uh r"},
    {"V", "ah"},
    {"VR", "er"},
    // consonants
    {"p", "p"},
    {"b", "b"},
    {"t", "t"},
    {"d", "d"},
    {"k", "k"},
    {"g", "g"},
    {"f", "f"},
    {"v", "v"},
    {"T", "th"},
    {"D", "dh"},
    {"s", "s"},
    {"z", "z"},
    {"S", "sh"},
    {"Z", "zh"},
    {"h", "hh"},
    {"m", "m"},
    {"n", "n"},
    {"N", "ng"},
    {"l", "l"},
    {"r", "r"},
    {"j", "y"},
    {"w", "w"},
    {"W", "w"},
    {"tS", "ch"},
    {"dZ", "jh"},
    {"t#", "t"},
    {"t2", "t"},
    {"d#", "d"},
    {"?", "t"},
    {"n-", "n"},
    {"m-", "m"},
    {"l-", "l"},
    {"r-", "er"},
    {"x", "k"},
    {"C", "hh"},
    {"z#", "z"},
    // pauses and marks: no phone
    {"_", ""},
    {"_:", ""},
    {"_!", ""},
    {"_^_", ""},
    {"_|", ""},
    {";", ""},
    {"||", ""},
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The match is exact and case-sensitive, so "a" and "A" are different entries.
const EspeakPhone* findEspeak(std::string_view m) {
    for (const EspeakPhone& e : kEspeak)
        if (e.mnemonic == m)
            return &e;
    return nullptr;
}

std::vector<int> phonesToIds(std::string_view phones) {
    std::vector<int> ids;
    std::size_t i = 0;
    while (i < phones.size()) {
        // Phones are split on single spaces; two spaces in a row give an empty piece, which end >
        // i skips, and names cmuPhonemeId does not know are dropped.
        const std::size_t end = std::min(phones.find(' ', i), phones.size());
        if (end > i)
            if (const auto id = cmuPhonemeId(phones.substr(i, end - i)))
                ids.push_back(*id);
        i = end + 1;
    }
    return ids;
}

} // namespace

// 0 for an id not in kPhones, which wordMouthPositions treats as having no class.
int phonemeClass(int id) {
    for (const Phone& p : kPhones)
        if (p.id == id)
            return p.cls;
    return 0;
}

std::optional<int> cmuPhonemeId(std::string_view phone) {
    // Stress digits are stripped and case ignored: "AH0" gives "ah", id 12, and CMU's "HH" maps to
    // the table's "h", id 26.
    while (!phone.empty() && std::isdigit(static_cast<unsigned char>(phone.back())))
        phone.remove_suffix(1);
    std::string name = lower(phone);
    if (name == "hh")
        name = "h";
    for (const Phone& p : kPhones)
        if (p.name == name)
            return p.id;
    return std::nullopt;
}

std::string_view phonemeName(int id) {
    for (const Phone& p : kPhones)
        if (p.id == id)
            return p.name;
    return {};
}

std::string_view mouthPositionName(int id) {
    // Ids are 1-based; 0 or an id past the names gives an empty view.
    if (id < 1 || id > static_cast<int>(kMouthPositionNames.size()))
        return {};
    return kMouthPositionNames[static_cast<std::size_t>(id - 1)];
}

int mouthPositionId(std::string_view name) {
    for (std::size_t i = 0; i < kMouthPositionNames.size(); ++i)
        if (kMouthPositionNames[i] == name)
            return static_cast<int>(i + 1);
    // 0 for an unknown name, the same value used for an unassigned position.
    return 0;
}

std::span<const EspeakPhone> espeakPhoneTable() {
    return kEspeak;
}

std::vector<int> espeakPhonemeIds(std::string_view mnemonic) {
    if (const EspeakPhone* e = findEspeak(mnemonic))
        return phonesToIds(e->phones);
    // Length, stress and variant marks the table does not list: the bare phoneme.
    std::string bare(mnemonic);
    while (!bare.empty() && (bare.back() == ':' || bare.back() == '#' ||
                             std::isdigit(static_cast<unsigned char>(bare.back()))))
        bare.pop_back();
    if (bare.empty() || bare == mnemonic)
        return {};
    if (const EspeakPhone* e = findEspeak(bare))
        return phonesToIds(e->phones);
    return {};
}

void PhonemeRecorder::add(int id) {
    // Ids past kMaxWordPhonemes are dropped, and only an immediate repeat is collapsed: 12, 12,
    // 33, 12 records 12, 33, 12.
    if (m_ids.size() >= kMaxWordPhonemes)
        return;
    if (!m_ids.empty() && m_ids.back() == id)
        return;
    m_ids.push_back(id);
}

std::string phonemeText(std::span<const int> ids) {
    std::string text;
    for (const int id : ids) {
        // Silence is left out and each id is followed by a space; ids 12 and 33 give "12 33 ". The
        // loop stops before text would exceed kPhonemeFieldBytes, so only whole ids are kept.
        if (id == kSilencePhoneme)
            continue;
        const std::string piece = std::to_string(id) + ' ';
        if (text.size() + piece.size() > kPhonemeFieldBytes)
            break;
        text += piece;
    }
    return text;
}

std::vector<int> parsePhonemeText(std::string_view text) {
    std::vector<int> ids;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        int v = 0;
        const auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
        // Parsing stops at the first piece that is not a number, keeping the ids read so far.
        if (ec != std::errc{} || p == text.data() + i)
            break;
        ids.push_back(v);
        i = static_cast<std::size_t>(p - text.data());
    }
    return ids;
}

std::vector<int> storedPhonemes(std::span<const int> ids) {
    PhonemeRecorder r;
    for (const int id : ids)
        r.add(id);
    // Going through the recorder and a round trip through the text gives exactly the ids storing
    // would keep.
    return parsePhonemeText(phonemeText(r.ids()));
}

} // namespace vxo
