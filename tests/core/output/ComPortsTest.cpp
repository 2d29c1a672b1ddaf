/*
 * Checks three things: how a COM port entry becomes a list line, how the manager model edits the
 * session's port table, and how the chooser maps a chosen line back to a port number. The manager
 * tests run each edit through the model and then read both the model's lines and the session
 * table, so the two must stay in step. Every successful edit must flag the session as modified and
 * clear its ready-for-transmission mark. A refused edit must leave the table and flags alone and
 * show a prompt instead.
 */
#include "output/ComPorts.h"
#include "OutputFixture.h"

namespace vxo::test {
namespace {

class ComPortsTest : public OutputFixture {
protected:
    // Builds a port with its number last in the brace list and the leading field left 0. The
    // default baud code 1 shows as 57600 in the expected lines.
    static ComPort port(std::uint16_t number, std::uint16_t baud = 1, std::uint16_t parity = 0,
                        std::uint16_t stop = 0) {
        return ComPort{0, baud, parity, stop, number};
    }
};

TEST_F(ComPortsTest, LinesNameBaudStopBitsAndParity) {
    // Per these expected lines, baud codes 0, 1 and 2 give 38400, 57600 and 115200, and any other
    // code shows "?". Any nonzero stop or parity code shows as 2 Stop Bits or Mark Parity.
    const std::pair<ComPort, const char*> cases[] = {
        {ComPort{1, 0, 0, 0, 1}, "Com1 - 38400 baud, 1 Stop Bit, No Parity"},
        {ComPort{1, 1, 1, 0, 12}, "Com12 - 57600 baud, 1 Stop Bit, Mark Parity"},
        {ComPort{1, 2, 0, 1, 3}, "Com3 - 115200 baud, 2 Stop Bits, No Parity"},
        {ComPort{1, 9, 7, 7, 65535}, "Com65535 - ? baud, 2 Stop Bits, Mark Parity"},
    };
    for (const auto& [p, line] : cases)
        EXPECT_EQ(comPortLine(p), line);
    EXPECT_EQ(comPortLine(newComPortSettings()), "Com1 - 57600 baud, 1 Stop Bit, No Parity");
}

TEST_F(ComPortsTest, EveryChangeFollowsTheTableMarksModifiedAndNotReady) {
    ComPortManagerModel model(session);
    EXPECT_TRUE(model.lines().empty());
    using Step = std::function<bool()>;
    // Each step is an edit, run in order against the same model, paired with the lines expected
    // after it. modify takes a list index. Giving an entry a number that another entry holds
    // leaves only one entry with that number.
    const std::tuple<const char*, Step, std::vector<std::string>> steps[] = {
        {"add", [&] { return model.add(port(4)); }, {"Com4 - 57600 baud, 1 Stop Bit, No Parity"}},
        {"add another",
         [&] { return model.add(port(2, 2)); },
         {"Com4 - 57600 baud, 1 Stop Bit, No Parity", "Com2 - 115200 baud, 1 Stop Bit, No Parity"}},
        {"add an existing number replaces it",
         [&] { return model.add(port(4, 0, 1, 1)); },
         {"Com4 - 38400 baud, 2 Stop Bits, Mark Parity", "Com2 - 115200 baud, 1 Stop Bit, No Parity"}},
        {"modify renumbers",
         [&] { return model.modify(1, port(7)); },
         {"Com4 - 38400 baud, 2 Stop Bits, Mark Parity", "Com7 - 57600 baud, 1 Stop Bit, No Parity"}},
        {"modify onto another number keeps numbers unique",
         [&] { return model.modify(0, port(7, 2)); },
         {"Com7 - 115200 baud, 1 Stop Bit, No Parity"}},
        {"remove", [&] { return model.remove(0); }, {}},
    };
    for (const auto& [name, step, lines] : steps) {
        SCOPED_TRACE(name);
        // Both flags are reset before each step, so a step passes only if it sets them itself.
        session.flags().modified = false;
        session.document().OutPutsValidated_ReadyForTransmission = 1;
        EXPECT_TRUE(step());
        EXPECT_EQ(model.lines(), lines);
        // The session table must hold as many ports in use as the model shows lines.
        EXPECT_EQ(portsInUse(session.tables().comPorts).size(), lines.size());
        EXPECT_TRUE(session.flags().modified);
        EXPECT_EQ(session.document().OutPutsValidated_ReadyForTransmission, 0);
    }
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(ComPortsTest, FullTableAndLostLinesAreRefusedUnchanged) {
    // Fills the table with ports 1 to kMaxPorts in order, so port n sits at index n-1.
    for (std::uint16_t n = 1; n <= ComPortTable::kMaxPorts; ++n)
        ASSERT_TRUE(session.tables().comPorts.add(port(n)));
    ComPortManagerModel model(session);
    const ComPortTable before = session.tables().comPorts;
    session.flags().modified = false;
    EXPECT_FALSE(model.add(port(200)));
    // Index 75 lies past the last entry here, so both modify and remove report "Data Not Found".
    EXPECT_FALSE(model.modify(75, port(200)));
    EXPECT_FALSE(model.remove(75));
    EXPECT_EQ(prompts.messages(),
              (std::vector<std::string>{"Error Adding Com Port", "Data Not Found", "Data Not Found"}));
    EXPECT_EQ(session.tables().comPorts, before);
    EXPECT_FALSE(session.flags().modified);
    // A port that exists still takes new settings in a full table.
    EXPECT_TRUE(model.add(port(75, 2)));
    EXPECT_EQ(model.portAt(74)->baud, 2);
}

TEST_F(ComPortsTest, ChooserGivesThePortNumberOfTheLine) {
    session.tables().comPorts.add(port(9));
    session.tables().comPorts.add(port(3));
    ComPortChooser chooser(session);
    EXPECT_EQ(chooser.lines().size(), 2u);
    // The chooser lists ports in table order (9, then 3), so index 1 yields port 3. No selection
    // and an index past the end both give nullopt, and each prompts once.
    EXPECT_EQ(chooser.ok(1), 3);
    EXPECT_EQ(chooser.ok(std::nullopt), std::nullopt);
    EXPECT_EQ(chooser.ok(2), std::nullopt);
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"No Selection Made", "No Selection Made"}));
}

} // namespace
} // namespace vxo::test
