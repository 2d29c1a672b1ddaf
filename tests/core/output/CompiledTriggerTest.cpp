// A trigger's texts survive the compiled show whatever commas, bars and percent signs they hold:
// the compile writes them and the show reads them back unchanged.
#include "CompileFixture.h"

#include "model/CompiledTrigger.h"
#include "model/ShowTables.h"

namespace vxo {
namespace {

class CompiledTriggerTest : public test::CompileFixture {};

TEST_F(CompiledTriggerTest, NamesFilesAndArgumentsWithCommasAndBarsComeBackUnchanged) {
    struct Case {
        const char* name;
        const char* file;
        const char* args;
    } cases[] = {
        {"Intro, part 1", "/shows/intro.sh", ""},
        {"Snow", "/shows/snow, blue/run.sh", "a,b"},
        {"Pipe|name", "/shows/a|b.sh", "x|y,z"},
        {"Bars", "/shows/run.sh", "|"},
        {"Percent 100%", "/shows/%2C.sh", "50%,%7C"},
        {",", ",", ",|,"},
        {"", "", ""},
        {" lead", "C:\\Shows\\Run, now.bat", " spaced , args | "},
    };
    TriggerList& triggers = session.tables().triggers;
    GuidKey key = 100;
    for (const auto& c : cases)
        triggers.append({key++, c.name, c.file, c.args, 3, 250, 1});
    universe(1, 2, 2, {&channel("Tree", {100, 50, 0})});
    ASSERT_TRUE(compile());
    const IdataFile back = readBack();
    ASSERT_EQ(back.triggers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto t = parseShowTrigger(back.triggers[i]);
        ASSERT_TRUE(t) << back.triggers[i];
        EXPECT_EQ(t->triggerNumber, static_cast<int>(i + 1)) << c.name;
        EXPECT_EQ(t->eventName, c.name) << back.triggers[i];
        EXPECT_EQ(t->file, c.file) << back.triggers[i];
        EXPECT_EQ(t->commandArgs, c.args) << back.triggers[i];
        EXPECT_EQ(t->playerId, 3u);
        EXPECT_EQ(t->playerDelay, 250u);
        EXPECT_EQ(t->playerStop, 1u);
    }
    // Plain texts are written as they stand, the arguments' commas included.
    EXPECT_EQ(back.triggers[1], "2,Snow,/shows/snow%2C blue/run.sh,a,b|3,250,1");
}

TEST(CompiledTriggerText, OlderTextsReadAsTheyStand) {
    // Written before the escapes: a bar in the arguments and percent signs that are no escape.
    const auto t = parseShowTrigger("4,Go 100%,/opt/%APPDATA%/go,a|b,c|1,2,0");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->eventName, "Go 100%");
    EXPECT_EQ(t->file, "/opt/%APPDATA%/go");
    EXPECT_EQ(t->commandArgs, "a|b,c");
    EXPECT_EQ(t->playerId, 1u);
}

} // namespace
} // namespace vxo
