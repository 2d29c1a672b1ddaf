/*
 * Tests UniverseManagerModel, which scans the session's channels into rows and lets a user pick a
 * transport, COM port, protocol and adapter per row, tick rows active and build records.
 * ScriptedChoices plays the user: each step it is asked for is logged and answered from preset
 * values, and an empty answer cancels. The tests check which steps each transport asks for, what a
 * cancel leaves in the row, which rows can be ticked, and what build writes to the session.
 * ProtocolChooser, which refuses an empty or out-of-range selection, is tested on its own.
 */
#include "output/UniverseManager.h"
#include "OutputFixture.h"
#include "output/OutputCodes.h"

#include <deque>

namespace vxo::test {
namespace {

// Answers each step from a script; a missing answer cancels. Records the protocol lists.
struct ScriptedChoices final : TransportChoices {
    // Scripted answers; any left empty cancels at that step.
    std::optional<TransportKind> kind;
    std::optional<std::uint16_t> port;
    std::optional<std::size_t> protocolIndex;
    std::optional<std::string> serial;
    std::vector<std::string> steps;
    std::vector<std::string> offered;
    // The transport passed in to transportType, which is the row's current transport, kept so
    // tests can check the preset.
    TransportKind preset = TransportKind::None;

    std::optional<TransportKind> transportType(TransportKind p) override {
        preset = p;
        steps.push_back("transport");
        return kind;
    }
    std::optional<std::uint16_t> comPort() override {
        steps.push_back("port");
        return port;
    }
    std::optional<std::size_t> protocol(const std::vector<std::string>& names) override {
        steps.push_back("protocol");
        offered = names;
        return protocolIndex;
    }
    std::optional<std::string> adapter() override {
        steps.push_back("adapter");
        return serial;
    }
};

class UniverseManagerTest : public OutputFixture {};

TEST_F(UniverseManagerTest, TransportStepsWriteWhatWasChosenUpToACancel) {
    struct Case {
        const char* name;
        ScriptedChoices script;
        std::vector<std::string> steps;
        const char* transport;
        const char* protocol;
        const char* status;
        const char* serial;
        bool changeable;
    };
    auto script = [](std::optional<TransportKind> k, std::optional<std::uint16_t> port,
                     std::optional<std::size_t> protocol, std::optional<std::string> serial) {
        ScriptedChoices s;
        s.kind = k;
        s.port = port;
        s.protocolIndex = protocol;
        s.serial = std::move(serial);
        return s;
    };
    using K = TransportKind;
    // COM asks for a port before the protocol, Ethernet skips the port, and only RENARD_USB or a
    // USB protocol asks for an adapter. A cancel keeps the transport chosen so far but leaves the
    // protocol as None, and the row is not changeable.
    const std::vector<Case> cases = {
        {"cancelled at once", script({}, 5, 0, "S"), {"transport"}, "None", "None", "", "", false},
        {"none", script(K::None, 5, 0, "S"), {"transport"}, "None", "None", "", "", false},
        {"com renard",
         script(K::Com, 5, 0, "SER"),
         {"transport", "port", "protocol"},
         "COM",
         "RENARD",
         "5",
         "",
         true},
        {"com without a port",
         script(K::Com, {}, 0, "S"),
         {"transport", "port"},
         "COM",
         "None",
         "",
         "",
         false},
        {"com renard usb",
         script(K::Com, 2, 2, "FT9"),
         {"transport", "port", "protocol", "adapter"},
         "COM",
         "RENARD_USB",
         "2",
         "FT9",
         true},
        {"ethernet without a protocol",
         script(K::Ethernet, 5, {}, "S"),
         {"transport", "protocol"},
         "ETHERNET",
         "None",
         "",
         "",
         false},
        {"ethernet e131",
         script(K::Ethernet, 5, 0, "S"),
         {"transport", "protocol"},
         "ETHERNET",
         "E131",
         "",
         "",
         true},
        {"usb pro, adapter cancelled",
         script(K::UsbDmx, 5, 1, {}),
         {"transport", "protocol", "adapter"},
         "USB_DMX",
         "FTDI(DLL)-Entec_Pro",
         "",
         "",
         true},
    };
    // Universe 3 with channels 1 and 2 gives a single row, index 0; each case builds a new model,
    // so no case sees another's choices.
    channels(3, 1, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniverseManagerModel model(session);
        ScriptedChoices choices = c.script;
        EXPECT_TRUE(model.chooseTransport(0, choices));
        EXPECT_EQ(choices.steps, c.steps);
        const UniverseRow& r = model.rows()[0];
        EXPECT_EQ(r.transport, c.transport);
        EXPECT_EQ(r.protocol, c.protocol);
        // statusText shows the COM port for COM rows, like 5 here, and is empty for other
        // transports.
        EXPECT_EQ(r.statusText(), c.status);
        EXPECT_EQ(r.serial, c.serial);
        EXPECT_EQ(r.activeChangeable, c.changeable);
        EXPECT_EQ(r.status, c.changeable ? RowStatus::Ready : RowStatus::Plain);
        EXPECT_FALSE(r.active); // choosing never ticks the box
    }
}

TEST_F(UniverseManagerTest, EachTransportOffersItsOwnProtocolsPresetFromTheCell) {
    channels(3, 1, 2);
    // The stored USB_DMX record makes the first preset UsbDmx.
    store(3, kTransportUsbDmx, kProtocolLynx, 0, "FT1");
    UniverseManagerModel model(session);
    const std::tuple<TransportKind, std::vector<std::string>> cases[] = {
        {TransportKind::Com, {"Renard", "Non_Renard_DMX", "RENARD_USB"}},
        {TransportKind::Ethernet, {"E131", "RS485"}},
        {TransportKind::UsbDmx,
         {"FTDI(DLL) - Entec_Open", "FTDI(DLL) - Entec_Pro", "FTDI(DLL) - Lynx",
          "FTDI(DLL) - PixelNet - 4096 Channels", "FTDI(DLL) - DIYBlinkey - 8092 Channels"}},
    };
    // Each call below cancels at the protocol, yet the next call is preset to the kind just
    // chosen, so the row keeps a transport chosen without a protocol.
    TransportKind previous = TransportKind::UsbDmx;
    for (const auto& [kind, names] : cases) {
        ScriptedChoices choices;
        choices.kind = kind;
        choices.port = 1;
        model.chooseTransport(0, choices);
        EXPECT_EQ(choices.preset, previous);
        // The lists offer display names; index 1 of the USB list, FTDI(DLL) - Entec_Pro, is stored
        // as FTDI(DLL)-Entec_Pro, as the first test shows.
        EXPECT_EQ(choices.offered, names);
        previous = kind;
    }
}

TEST_F(UniverseManagerTest, OnlyFreeRowsCanBeTickedAndOkBuildsThem) {
    const RawChan& light = channel(1, 1);
    channel(2, 0);                // a problem row
    channel(kControlUniverse, 1); // control, no record yet
    channels(4, 1, 1);            // no record, no transport
    session.document().RDX_Text = "old";
    UniverseManagerModel model(session);
    EXPECT_EQ(model.rdsText, "old");
    // Rows come in universe order: 1, 2 (problem, channel 0), 4 (no transport) and the control
    // universe last.
    ASSERT_EQ(model.rows().size(), 4u);
    // Only a row that is free can be ticked: the problem row, the row without a transport and an
    // index past the end are refused; the control row is allowed.
    EXPECT_FALSE(model.setActive(1, true));
    EXPECT_FALSE(model.setActive(2, true));
    EXPECT_TRUE(model.setActive(3, true));
    EXPECT_FALSE(model.setActive(9, true));

    ScriptedChoices choices;
    choices.kind = TransportKind::Ethernet;
    choices.protocolIndex = 0;
    ASSERT_TRUE(model.chooseTransport(0, choices));
    EXPECT_TRUE(model.setActive(0, true));
    ScriptedChoices forProblem = choices;
    // Choosing a transport does not clear a problem row, which stays unchangeable.
    model.chooseTransport(1, forProblem);
    EXPECT_FALSE(model.rows()[1].activeChangeable);
    EXPECT_EQ(model.rows()[1].status, RowStatus::Problem);
    EXPECT_FALSE(model.chooseTransport(3, choices)); // the control universe has no transport

    model.rdsText = "Holiday";
    session.flags().modified = false;
    // Only ticked rows get records, so universe 4 gets none; build writes the edited RDS text and
    // marks the sequence modified.
    ASSERT_TRUE(model.build());
    const auto& records = session.tables().universes.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].h_Universe, 1u);
    EXPECT_EQ(records[0].h_Protocol, kProtocolE131);
    EXPECT_EQ(records[0].channelKeys, std::vector<GuidKey>{light.key});
    EXPECT_EQ(records[1].h_Universe, kControlUniverse);
    EXPECT_EQ(session.document().RDX_Text, "Holiday");
    EXPECT_TRUE(session.flags().modified);
}

TEST_F(UniverseManagerTest, MissingChannelIsToldOncePerOpening) {
    channel(1, 2);
    channel(5, 3);
    // Universes 1 and 5 each lack channel 1, yet each model opening prompts only once.
    UniverseManagerModel first(session);
    UniverseManagerModel second(session);
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{std::string(kChannelMissingMessage),
                                                            std::string(kChannelMissingMessage)}));
}

TEST_F(UniverseManagerTest, ProtocolChooserNeedsASelection) {
    ProtocolChooser chooser({"E131", "RS485"}, prompts);
    // ok returns the index when it lies within the two names; 2 is out of range and no selection
    // prompts, each with the same message.
    EXPECT_EQ(chooser.ok(1), 1u);
    EXPECT_EQ(chooser.ok(2), std::nullopt);
    EXPECT_EQ(chooser.ok(std::nullopt), std::nullopt);
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"No Selection Made", "No Selection Made"}));
}

} // namespace
} // namespace vxo::test
