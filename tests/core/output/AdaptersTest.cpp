#include "OutputFixture.h"
#include "output/AdapterReplacement.h"
#include "output/NetworkAdapters.h"
#include "output/UsbSerial.h"
#include "support/Files.h"

#include <fstream>

namespace vxo::test {
namespace {

class AdaptersTest : public OutputFixture {};

TEST_F(AdaptersTest, AdapterListShowsTenBoundedLinesAndGivesTheSerialNumber) {
    std::vector<FtdiDeviceInfo> devices;
    for (int i = 0; i < 12; ++i)
        devices.push_back({0, 0, 0x04036001, 0, "FT" + std::to_string(i), "USB <-> Serial"});
    devices[1].serialNumber = std::string("A1\0junk", 7);
    devices[2].serialNumber = "0123456789ABCDEFGHIJ";
    devices[2].description = std::string(200, 'd') + "\r\n";
    FixedFtdiDevices list(devices);
    UsbSerialModel model(list, prompts);
    ASSERT_EQ(model.lines().size(), 10u);
    EXPECT_EQ(model.lines()[0], "FT0 - USB <-> Serial");
    EXPECT_EQ(model.lines()[1], "A1 - USB <-> Serial");
    EXPECT_EQ(model.lines()[2], "0123456789ABCDE - " + std::string(63, 'd'));
    EXPECT_EQ(model.ok(2), "0123456789ABCDE");
    EXPECT_EQ(model.ok(std::nullopt), std::nullopt);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Selection Made"});
}

TEST_F(AdaptersTest, TheDriverListAnswersWithoutDevicesOrPermission) {
    // No adapter is attached here; the real list must still come back, empty or with a reason.
    LibFtdiDevices real;
    const auto listed = real.devices();
    if (listed)
        for (const FtdiDeviceInfo& d : *listed)
            EXPECT_LE(d.serialNumber.size(), FtdiDeviceInfo::kSerialChars);
    else
        EXPECT_FALSE(listed.error().empty());
}

TEST_F(AdaptersTest, NicChoiceSetsOrClearsTheSequencesAdapter) {
    FixedNetworkAdapters adapters({{"lo", "127.0.0.1"}, {"eth0", "192.168.1.20"}});
    SelectNicModel model(session, adapters);
    EXPECT_EQ(model.lines(), (std::vector<std::string>{"127.0.0.1", "192.168.1.20"}));
    struct Case {
        bool justDefault;
        std::optional<std::size_t> selected;
        bool accepted;
        const char* nic;
        bool modified;
    };
    const Case cases[] = {
        {false, 1, true, "192.168.1.20", true},
        {false, 1, true, "192.168.1.20", false},
        {false, std::nullopt, false, "192.168.1.20", false},
        {true, std::nullopt, true, "", true},
        {true, 0, true, "", false},
    };
    for (const Case& c : cases) {
        session.flags().modified = false;
        EXPECT_EQ(model.ok(c.justDefault, c.selected), c.accepted);
        EXPECT_EQ(model.current(), c.nic);
        EXPECT_EQ(session.flags().modified, c.modified);
    }
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Selection Made"});
}

TEST_F(AdaptersTest, SystemAdaptersIncludeLoopbackOnce) {
    SystemNetworkAdapters system;
    const auto listed = system.adapters();
    ASSERT_TRUE(listed) << listed.error();
    int loopback = 0;
    for (const NetworkAdapter& a : *listed)
        loopback += a.name == "lo";
    EXPECT_EQ(loopback, 1);
    FixedNetworkAdapters none;
    SelectNicModel empty(session, none);
    EXPECT_TRUE(empty.lines().empty());
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No NIC Adapter Found"});
}

TEST_F(AdaptersTest, ReplacementFileIsReadBoundedAndWrittenBackWhole) {
    const auto file = dir / "ReplacementUSB.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "  OLD1,  NEW1\r\n"
            << "no comma here\n"
            << ","
            << "\n"
            << std::string(100, 'L') << ",LONG\n"
            << std::string(5000, 'x') << "\n"
            << "OLD2,NEW2  \n";
        for (int i = 0; i < 40; ++i)
            out << "S" << i << ",R" << i << "\n";
    }
    AdapterReplacement table(file);
    table.load();
    ASSERT_EQ(table.pairs().size(), AdapterReplacement::kMaxPairs);
    EXPECT_EQ(table.pairs()[0], (AdapterReplacement::Pair{"OLD1", "NEW1"}));
    EXPECT_EQ(table.pairs()[1], (AdapterReplacement::Pair{"OLD2", "NEW2"}));
    EXPECT_EQ(table.pairs()[29], (AdapterReplacement::Pair{"S27", "R27"}));

    int asked = 0;
    auto choose = [&]() -> std::optional<std::string> {
        ++asked;
        return "PICKED";
    };
    EXPECT_EQ(table.replace("OLD2", 3, prompts, choose), "NEW2");
    EXPECT_EQ(asked, 0);
    // A full table still answers, but keeps nothing new and so writes nothing.
    EXPECT_EQ(table.replace("GONE", 3, prompts, choose), "PICKED");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(table.added());
    EXPECT_EQ(prompts.messages(),
              std::vector<std::string>{"Your USB/COM Adapter can not be found for COM3\r\n\r\nPlease select "
                                       "Which Adapter to USE in its place"});
}

TEST_F(AdaptersTest, ChosenReplacementIsRememberedAndSavedOnce) {
    const auto file = dir / "ReplacementUSB.txt";
    AdapterReplacement table(file);
    EXPECT_EQ(table.replace("A", 1, prompts, [] { return std::optional<std::string>(); }), "");
    EXPECT_FALSE(table.added());
    EXPECT_TRUE(table.saveIfAdded());
    EXPECT_FALSE(std::filesystem::exists(file));

    EXPECT_EQ(table.replace("A", 1, prompts, [] { return std::optional<std::string>("B"); }), "B");
    EXPECT_EQ(table.replace("A", 1, prompts, [] { return std::optional<std::string>("C"); }), "B");
    EXPECT_EQ(table.replace("X,Y", 1, prompts, [] { return std::optional<std::string>("Z"); }), "Z");
    ASSERT_TRUE(table.saveIfAdded());
    EXPECT_EQ(readWholeFile(file).value(), "A,B\n");

    AdapterReplacement again(file);
    again.load();
    EXPECT_EQ(again.pairs(), (std::vector<AdapterReplacement::Pair>{{"A", "B"}}));
}

} // namespace
} // namespace vxo::test
