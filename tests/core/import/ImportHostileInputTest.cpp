// Inputs of the kind a fuzzer finds, fed the way the fuzz program feeds them: every import
// must end with a message or a result, never a crash or a runaway allocation.
#include "import_input.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

std::string vixen(const std::string& inner) {
    return std::string(1, '\0') + "<Program>" + inner + "</Program>";
}
std::string lor(const std::string& channels) {
    return std::string(1, '\1') + "<sequence><channels>" + channels + "</channels></sequence>";
}

TEST(ImportHostileInput, GarbageHugeCountsAndMissingAttributesEndCleanly) {
    const std::string period = "<EventPeriodInMilliseconds>25</EventPeriodInMilliseconds>";
    const std::string cases[] = {
        vixen("<Time>1000</Time>" + period + "<Channels/><EventValues>" + std::string(20000, 'A') +
              "</EventValues>"), // channels from data: 500 of them
        vixen("<Time>1</Time>" + period + "<Channels/><EventValues>" + std::string(200000, '/') +
              "</EventValues>"), // one tick: more channels than the table holds
        vixen("<Time>99999999999999</Time>" + period +
              "<Channels><Channel/></Channels><EventValues>@@@!!\x01"
              "</EventValues>"),
        vixen("<Time>-5</Time><TimeInSeconds>1e308</TimeInSeconds>" + period +
              "<Channels><Channel/></Channels>"),
        vixen("<Time>1000</Time>" + period +
              "<Channels><Channel output=\"99999999999\" color=\"x\"/></Channels>"
              "<EventValues>////</EventValues>"),
        lor("<channel><effect type=\"twinkle\" startCentisecond=\"0\" endCentisecond=\"9223372036854775807\" "
            "intensity=\"-9223372036854775808\"/></channel>"),
        lor("<channel><effect type=\"shimmer\" startCentisecond=\"-9223372036854775807\" "
            "endCentisecond=\"1\"/>"
            "<effect type=\"twinkle\" startCentisecond=\"0\" endCentisecond=\"100\" startIntensity=\"0\" "
            "endIntensity=\"0\"/><effect/></channel>"),
        lor("<channel savedIndex=\"0\"/><rgbChannel><channels><channel savedIndex=\"0\"/><channel "
            "savedIndex=\"0\"/>"
            "<channel savedIndex=\"0\"/></channels></rgbChannel><rgbChannel/>"),
        std::string(1, '\2') + "1e400\t2\tx\n\t\t\n" + std::string(5000, 'z') +
            "\t\t\n-0\t99999999999999999999\tend",
    };
    for (const std::string& input : cases) {
        SCOPED_TRACE(input.substr(0, 80));
        test::TempDir scratch;
        fuzz::feedImport(input, scratch.path());
    }
}

} // namespace
} // namespace vxo
