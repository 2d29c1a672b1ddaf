/*
 * Checks the phoneme helpers against fixed tables. It covers how each id maps to its mouth class,
 * how CMU phone names and espeak-ng mnemonics become ids, how mouth position names and ids
 * convert, how the recorder filters what it is fed, and how id lists become text and are read
 * back. Each test stands alone and shares no state.
 */
#include "faces/Phonemes.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

TEST(Phonemes, EveryIdFallsInItsClass) {
    // Each pair holds a list of ids and the class all of them must map to. Ids 10 to 49 each
    // appear in exactly one of the first nine lists. The last list holds values outside that span,
    // among them -1 and 99, and every one of them must give class 0.
    const std::vector<std::pair<std::vector<int>, int>> classes = {
        {{10, 11, 12, 16, 27}, 1},
        {{18, 19, 20, 25, 26, 29, 30, 33, 34, 38, 39, 40, 41, 42, 47, 48, 49}, 2},
        {{21, 22, 23, 28}, 3},
        {{24, 45}, 4},
        {{31}, 5},
        {{17, 32, 37}, 6},
        {{13, 14, 15, 35}, 7},
        {{43, 44}, 8},
        {{36, 46}, 9},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 50, 51, 99, -1}, 0},
    };
    for (const auto& [ids, cls] : classes)
        for (const int id : ids)
            EXPECT_EQ(phonemeClass(id), cls) << id;
}

TEST(Phonemes, CmuPhonesNameTheirIds) {
    EXPECT_EQ(cmuPhonemeId("AA"), 10);
    // "ah0" and "OW1" show that lowercase letters and a trailing stress digit are accepted and
    // give the same ids as the bare upper-case phone.
    EXPECT_EQ(cmuPhonemeId("ah0"), 12);
    EXPECT_EQ(cmuPhonemeId("HH"), 26);
    EXPECT_EQ(cmuPhonemeId("OW1"), 35);
    EXPECT_EQ(cmuPhonemeId("ZH"), 49);
    EXPECT_EQ(cmuPhonemeId("QX"), std::nullopt);
    EXPECT_EQ(mouthPositionName(5), "mbp");
    // Position names exist only for a bounded range of ids: 0 and 11 both give an empty name.
    EXPECT_EQ(mouthPositionName(0), "");
    EXPECT_EQ(mouthPositionName(11), "");
    EXPECT_EQ(mouthPositionId("rst"), 10);
    // The lookup does not fold case, so "MBP" is not found and comes back as 0. A valid name such
    // as "rst" gives 10.
    EXPECT_EQ(mouthPositionId("MBP"), 0); // names match exactly
}

// espeak-ng's en-us phonemes as they come from its phoneme events, in the phone set.
TEST(Phonemes, EspeakMnemonicsTranslate) {
    // A mnemonic may expand to more than one id, as "U@" does to 43 and 38. Pause marks such as
    // "_" and ";" expand to nothing.
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"h", {26}},       {"@", {12}},      {"l", {31}},      {"oU", {35}},     {"w", {46}},
        {"3:", {22}},      {"d", {19}},      {"a#", {12}},     {"g", {25}},      {"E", {21}},
        {"n", {33}},       {"D", {20}},      {"@2", {12}},     {"k", {30}},      {"I", {27}},
        {"b", {17}},       {"r", {38}},      {"aU", {14}},     {"f", {24}},      {"0", {10}},
        {"s", {39}},       {"dZ", {29}},     {"V", {12}},      {"m", {32}},      {"p", {37}},
        {"t", {41}},       {"eI", {23}},     {"z", {48}},      {"i", {28}},      {"N", {34}},
        {"OI", {36}},      {"@L", {12, 31}}, {"j", {47}},      {"T", {42}},      {"Z", {49}},
        {"tS", {18}},      {"a", {11}},      {"O:", {13}},     {"U@", {43, 38}}, {"e@", {21, 38}},
        {"i@3", {27, 38}}, {"aI3", {16, 22}}, {"u:", {44}},    {"U", {43}},      {"v", {45}},
        {"t#", {41}},      {"?", {41}},      {"n-", {33}},     {"S", {40}},      {"aI", {16}},
        {"i:", {28}},      {"@-", {12}},     {"O2", {13}},     {"t2", {41}},     {"_:", {}},       {"_", {}},        {";", {}},        {"I2", {27}},
        // not in the table: the bare phoneme without its marks, else nothing
        {"aU#", {14}},     {"oU2", {35}},    {"Q!", {}},       {"", {}},
    };
    for (const auto& [m, ids] : cases)
        EXPECT_EQ(espeakPhonemeIds(m), ids) << m;
    // Ties the table to the lookup: any table entry that lists phones must also translate to at
    // least one id through espeakPhonemeIds.
    for (const EspeakPhone& e : espeakPhoneTable()) {
        if (!e.phones.empty()) {
            EXPECT_FALSE(espeakPhonemeIds(e.mnemonic).empty()) << e.mnemonic;
        }
    }
}

TEST(Phonemes, RecorderDropsRepeatsAndStopsAtOneHundred) {
    PhonemeRecorder r;
    // Only repeats that sit next to each other are dropped. The second 26 and the second 7 go, but
    // 12 comes back after 7, and 7 itself is kept by the recorder.
    for (const int id : {26, 26, 12, 7, 7, 12, 31})
        r.add(id);
    EXPECT_EQ(r.ids(), (std::vector<int>{26, 12, 7, 12, 31}));
    PhonemeRecorder full;
    // Alternating 10 and 11 never repeats, so every one of the 300 adds counts, and the list stops
    // growing at kMaxWordPhonemes.
    for (int i = 0; i < 300; ++i)
        full.add(10 + i % 2);
    EXPECT_EQ(full.ids().size(), kMaxWordPhonemes);
}

TEST(Phonemes, TextLeavesSilenceOutAndCutsAtTheLastWholeId) {
    // Id 7 is left out, and each id that is kept is followed by one space.
    EXPECT_EQ(phonemeText(std::vector<int>{26, 7, 12, 31, 35}), "26 12 31 35 ");
    // Seventeen two-digit ids need 51 bytes: the field keeps sixteen whole ones.
    std::vector<int> many;
    // Ids 10 to 26 each take three bytes ("NN "), so the whole text is 51 bytes, and sixteen of
    // them make the 48 that are kept.
    for (int i = 0; i < 17; ++i)
        many.push_back(10 + i);
    const std::string text = phonemeText(many);
    EXPECT_EQ(text.size(), 48u);
    EXPECT_EQ(parsePhonemeText(text).size(), 16u);
    // Spaces and tabs are skipped, and reading stops at the first token that is not a number
    // ("x"), so 40 is lost.
    EXPECT_EQ(parsePhonemeText("  17 12\t32 x 40"), (std::vector<int>{17, 12, 32}));
    // Adjacent repeats and id 7 are both removed: 17,17,7,12,12,32 becomes 17,12,32.
    EXPECT_EQ(storedPhonemes(std::vector<int>{17, 17, 7, 12, 12, 32}), (std::vector<int>{17, 12, 32}));
}

} // namespace
} // namespace vxo
