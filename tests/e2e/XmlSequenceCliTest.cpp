#include "e2e/Run.h"
#include "model/EffectData.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo::test {
namespace {

std::string effectHex(GuidKey key) {
    EffectData e;
    e.E_Guid = key;
    e.E_Cmd = kLevel;
    e.E_Length = 6;
    e.E_LevelValue = 80.0f;
    e.setName("Glow");
    std::string s;
    for (std::uint8_t b : e.toBytes()) {
        static constexpr char digits[] = "0123456789ABCDEF";
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(XmlSequenceCli, InfoReadsTheXmlForm) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string seq = (dir / "Old.vxo").string();
    std::ofstream(seq)
        << "<VXOdata>\n<Version>5</Version>\n<DocData>\n"
           "<h_SizeOfDataArrayForAudioAndOutput>600</h_SizeOfDataArrayForAudioAndOutput>\n"
           "<h_WhichViewableWorkGroupIsActive>All</h_WhichViewableWorkGroupIsActive>\n</DocData>\n"
           "<RawChannels>\n<RawChan><GUID>1001</GUID><Name>Porch</Name><Controller>1</Controller>"
           "<ControllerChannel>5</ControllerChannel><NumberOfEffects>1</NumberOfEffects>"
           "<ChanEffects><Effect_GUID>10,5001</Effect_GUID></ChanEffects></RawChan>\n</RawChannels>\n"
           "<RawEffects>\n<EffectData>5001,"
        << effectHex(5001) << "</EffectData>\n</RawEffects>\n</VXOdata>\n";

    const auto info =
        run(VXO_CLI_PATH, {"--home", home, "--yes", "info", seq, "--effects-from-file"}, dir.path());
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(info.out.starts_with("{\"document\":{\"resolution\":2,\"cells\":600,")) << info.out;
    EXPECT_NE(info.out.find("\"activeGroup\":\"All\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("{\"key\":\"1001\",\"name\":\"Porch\",\"controller\":1,\"controllerChannel\":5,"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("{\"cell\":10,\"key\":\"5001\",\"cmd\":3,\"length\":6,"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("\"name\":\"Master Lighting Control\""), std::string::npos);

    // Plain opening uses the database the first run filled.
    const auto again = run(VXO_CLI_PATH, {"--home", home, "info", seq}, dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("\"name\":\"Glow\""), std::string::npos) << again.out;

    const std::string broken = (dir / "Broken.vxo").string();
    std::ofstream(broken) << "<VXOdata>\n<Version>5</Version>\n<DocData>\n</VXOdata>\n";
    const auto bad = run(VXO_CLI_PATH, {"--home", home, "info", broken}, dir.path());
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("Unable to Open Sequence"), std::string::npos) << bad.err;
}

} // namespace
} // namespace vxo::test
