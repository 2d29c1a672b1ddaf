/*
 * Pins how song-file keywords map to the numeric codes a show uses, and how trigger and
 * video-start texts are parsed. The mixed-case inputs show that keyword lookup ignores case. Some
 * keywords yield 0, while SERIAL yields no value at all.
 */
#include "show/SongFields.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

TEST(SongFields, KeywordsAndCodes) {
    EXPECT_EQ(showTransportCode("com"), 1u);
    EXPECT_EQ(showTransportCode("Ethernet"), 2u);
    EXPECT_EQ(showTransportCode("USB_DMX"), 3u);
    EXPECT_EQ(showTransportCode("CONTROL"), 0u);
    EXPECT_EQ(showTransportCode("SERIAL"), std::nullopt);
    struct P {
        const char* k;
        std::uint32_t code;
    } protocols[] = {{"renard", 1},  {"E131", 2},      {"ENTEC_OPEN", 4}, {"Entec_Pro", 5}, {"Non_Renard_DMX", 6},
                     {"FTDI_VC", 7}, {"PixelNet", 8},  {"DIYBLINKY", 9},  {"RENARD_USB", 10}, {"Lynx", 0}};
    for (const auto& p : protocols)
        EXPECT_EQ(showProtocolCode(p.k), p.code) << p.k;
    EXPECT_EQ(showParityCode("markparity"), 3u);
    EXPECT_EQ(showParityCode("EVENPARITY"), 0u);
    EXPECT_EQ(showStopCode("TWOSTOPBITS"), 2u);
    EXPECT_EQ(showStopCode("ONESTOPBIT"), 0u);
    // 75 ms gives the same code as 50 ms, not a code of its own.
    for (auto [ms, code] : std::initializer_list<std::pair<const char*, int>>{{"25", 1}, {"50", 2}, {"75", 2}, {"100", 4}})
        EXPECT_EQ(showResolutionCode(ms), code) << ms;
    EXPECT_EQ(showBaudCode(38400), 0u);
    EXPECT_EQ(showBaudCode(57600), 1u);
    EXPECT_EQ(showBaudCode(115200), 2u);
    EXPECT_EQ(showFrameBufferSize(8), 4097u);
    EXPECT_EQ(showFrameBufferSize(2), 1026u);
}

TEST(SongFields, TriggerAndVideoTexts) {
    // Leading spaces are skipped. Everything between the third comma and '|' stays one argument
    // text, commas included, and the three numbers after '|' become player id, delay and stop.
    const auto t = parseShowTrigger("  258,Snow,/opt/snow,a,b,c|3,250,1");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->key, GuidKey{2}); // the number's low 8 bits
    EXPECT_EQ(t->eventName, "Snow");
    EXPECT_EQ(t->file, "/opt/snow");
    EXPECT_EQ(t->commandArgs, "a,b,c");
    EXPECT_EQ(t->playerId, 3u);
    EXPECT_EQ(t->playerDelay, 250u);
    EXPECT_EQ(t->playerStop, 1u);
    // Rejected in turn: empty text, no '|' part, a non-numeric player, a non-numeric key, and too
    // few fields before '|'.
    for (const char* bad : {"", "1,a,b,c", "1,a,b,c|x,0,0", "x,a,b,c|1,0,0", "1,a,b|1,0,0"})
        EXPECT_EQ(parseShowTrigger(bad), std::nullopt) << bad;
    EXPECT_EQ(parseShowVideoStart("3,intro.mp4"), (std::pair<unsigned, std::string>{3, "intro.mp4"}));
    // Player 3 is accepted, while players 11 and 0 are refused.
    EXPECT_EQ(parseShowVideoStart("11,x.mp4"), std::nullopt);
    EXPECT_EQ(parseShowVideoStart("0,x.mp4"), std::nullopt);
}

} // namespace
} // namespace vxo
