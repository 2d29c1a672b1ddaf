/*
 * Tests buildUniverseRecords and rebuildStoredUniverses, which turn universe rows, scanned from
 * the session's channels and stored universe table, into UniverseRecords. Each test places
 * channels with the fixture, scans them into rows, edits the row fields a user would choose, then
 * checks the records, the prompts shown, the ready-for-transmission flag, the RDS text and the
 * modified flag. A case either builds one record or yields exactly one prompt naming the first
 * failing check. The rebuild tests start from stored records instead of edited rows.
 */
#include "output/UniverseBuild.h"
#include "OutputFixture.h"
#include "output/OutputCodes.h"

namespace vxo::test {
namespace {

// rows() rescans the current channels each call, so it must run after the channels for a case are
// placed.
class UniverseBuildTest : public OutputFixture {
protected:
    std::vector<UniverseRow> rows() {
        return scanUniverses(session.channels(), session.tables().universes).rows;
    }
};

struct RowCase {
    const char* name;
    std::uint32_t universe;
    const char* transport;
    const char* protocol;
    std::uint32_t comPort;
    const char* serial;
    std::string_view message; // empty: builds
    // expected carries only the transport fields; the test adds the universe number and channel
    // keys before comparing.
    UniverseRecord expected;  // without its keys
};

// Builds a record with only the transport fields set, leaving universe and channel keys for the
// test to fill.
UniverseRecord record(std::uint32_t transport, std::uint32_t protocol, std::uint32_t port = 0,
                      std::string serial = {}) {
    UniverseRecord r;
    r.h_Transport = transport;
    r.h_Protocol = protocol;
    r.h_Comport = port;
    r.h_FTDI_SerialNumber = std::move(serial);
    return r;
}

TEST_F(UniverseBuildTest, EachTransportTakesItsSettingsOrNamesTheFirstThatFails) {
    // Successful cases show that unused settings are dropped (E131 given port 3 and serial XY
    // stores neither) and a RENARD_USB serial of three characters is kept, while two characters
    // are refused; a USB protocol written in its spaced list form is refused as an
    // Ethernet-protocol error.
    const RowCase cases[] = {
        {"e131", 7, "ETHERNET", "E131", 3, "XY", "", record(kTransportEthernet, kProtocolE131)},
        {"rs485", 7, "ETHERNET", "RS485", 0, "", "", record(kTransportEthernet, kProtocolRs485)},
        {"renard", 7, "COM", "RENARD", 4, "XYZ", "", record(kTransportCom, kProtocolRenard, 4)},
        {"dmx on com", 7, "COM", "Non_Renard_DMX", 2, "", "",
         record(kTransportCom, kProtocolNonRenardDmx, 2)},
        {"renard usb", 7, "COM", "RENARD_USB", 5, "A1B", "",
         record(kTransportCom, kProtocolRenardUsb, 5, "A1B")},
        {"pixelnet", 7, "USB_DMX", "FTDI(DLL)-PixelNet", 0, "FT77", "",
         record(kTransportUsbDmx, kProtocolPixelNet, 0, "FT77")},
        {"diyblinky", 7, "USB_DMX", "FTDI(VC)-DIYBlinky", 0, "FT78", "",
         record(kTransportUsbDmx, kProtocolDiyBlinky, 0, "FT78")},
        {"control", kControlUniverse, "Control", "Triggers", 0, "", "", record(0, 0)},
        {"universe zero", 0, "ETHERNET", "E131", 0, "", kSyncErrorUniverseZero, {}},
        {"com without port", 7, "COM", "RENARD", 0, "", kSyncErrorComPort, {}},
        {"com with an ethernet protocol", 7, "COM", "E131", 1, "", kSyncErrorComProtocol, {}},
        {"renard usb short serial", 7, "COM", "RENARD_USB", 1, "AB", kSerialNumberMissing, {}},
        {"ethernet with a com protocol", 7, "ETHERNET", "RENARD", 0, "", kSyncErrorEthernetProtocol, {}},
        {"usb list name", 7, "USB_DMX", "FTDI(DLL) - Lynx", 0, "FT1", kSyncErrorEthernetProtocol, {}},
        {"usb short serial", 7, "USB_DMX", "FTDI(DLL)-Lynx", 0, "", kSerialNumberMissing, {}},
        {"no transport", 7, "None", "E131", 0, "", kSyncErrorTransport, {}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a previous case could leave is reset, including the ready flag, so each case
        // starts unbuilt.
        session.channels().clear();
        session.tables().universes.clear();
        session.document().OutPutsValidated_ReadyForTransmission = 0;
        prompts.clear();
        const RawChan& a = channel(static_cast<std::uint16_t>(c.universe), 1);
        // An RGB channel at 2 covers slots 2 to 4, so the universe has five slots: 1, 2 to 4, and
        // 5.
        const RawChan& rgb = channel(static_cast<std::uint16_t>(c.universe), 2, 1, 0);
        const RawChan& b = channel(static_cast<std::uint16_t>(c.universe), 5);
        std::vector<UniverseRow> r = rows();
        ASSERT_EQ(r.size(), 1u);
        r[0].transport = c.transport;
        r[0].protocol = c.protocol;
        r[0].comPort = c.comPort;
        r[0].serial = c.serial;
        r[0].active = true;
        // The RDS text is written whether or not the build succeeds, as the check right after
        // shows for both outcomes.
        const bool built = buildUniverseRecords(session, prompts, r, "RDS");
        EXPECT_EQ(session.document().RDX_Text, "RDS");
        if (!c.message.empty()) {
            EXPECT_FALSE(built);
            EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(c.message)});
            EXPECT_TRUE(session.tables().universes.records().empty());
            // A refused build leaves no record and does not raise the ready flag.
            EXPECT_EQ(session.document().OutPutsValidated_ReadyForTransmission, 0);
            continue;
        }
        EXPECT_TRUE(built);
        EXPECT_TRUE(prompts.messages().empty());
        ASSERT_EQ(session.tables().universes.records().size(), 1u);
        UniverseRecord expected = c.expected;
        expected.h_Universe = c.universe;
        // The RGB channel's key fills each of the three slots it covers, giving five keys for the
        // five slots.
        expected.channelKeys = {a.key, rgb.key, rgb.key, rgb.key, b.key};
        EXPECT_EQ(session.tables().universes.records()[0], expected);
        EXPECT_EQ(session.document().OutPutsValidated_ReadyForTransmission, 1);
    }
}

TEST_F(UniverseBuildTest, InactiveRowsGetNoRecordAndAFailedRowKeepsThoseBefore) {
    channels(1, 1, 2);
    channels(2, 1, 2);
    channels(3, 1, 2);
    std::vector<UniverseRow> r = rows();
    for (UniverseRow& row : r) {
        row.transport = "ETHERNET";
        row.protocol = "E131";
        row.active = true;
    }
    // Row 1 is skipped for being inactive, and row 2 fails on a protocol Ethernet does not carry.
    r[1].active = false;
    r[2].protocol = "RS232";
    EXPECT_FALSE(buildUniverseRecords(session, prompts, r, ""));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kSyncErrorEthernetProtocol)});
    // The record built for universe 1 before the failure stays, and so does the ready flag it
    // raised, even though the call returns false.
    ASSERT_EQ(session.tables().universes.records().size(), 1u);
    EXPECT_EQ(session.tables().universes.records()[0].h_Universe, 1u);
    EXPECT_EQ(session.document().OutPutsValidated_ReadyForTransmission, 1);
}

TEST_F(UniverseBuildTest, ChannelCountsBeyondWhatTheProtocolCarriesAreRefused) {
    const struct {
        const char* transport;
        const char* protocol;
        std::uint16_t group;
        std::uint16_t last; // the universe's highest channel number
        std::string_view message;
    } cases[] = {
        {"ETHERNET", "E131", 0, 512, ""},
        {"ETHERNET", "E131", 1, 1024, ""}, // two sub-universes
        {"USB_DMX", "FTDI(DLL)-Entec_Pro", 0, 512, ""},
        {"USB_DMX", "FTDI(DLL)-Entec_Pro", 1, 513,
         "Universe 3 - Entec_Pro carries at most 512 Channels - It has 513"},
        {"USB_DMX", "FTDI(DLL)-PixelNet", 1, 4096, ""},
        {"USB_DMX", "FTDI(DLL)-PixelNet", 1, 4097,
         "Universe 3 - PIXELNET carries at most 4096 Channels - It has 4097"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " " + std::to_string(c.last));
        session.channels().clear();
        prompts.clear();
        for (std::uint32_t n = 1; n <= c.last; ++n)
            channel(3, static_cast<std::uint16_t>(n), 0, static_cast<std::uint8_t>(c.group));
        std::vector<UniverseRow> r = rows();
        ASSERT_EQ(r.size(), 1u);
        r[0].transport = c.transport;
        r[0].protocol = c.protocol;
        // A serial is set so USB rows pass the adapter check and only the channel count can fail;
        // Ethernet rows do not use it.
        r[0].serial = "FT123";
        r[0].active = true;
        EXPECT_EQ(buildUniverseRecords(session, prompts, r, ""), c.message.empty());
        EXPECT_EQ(prompts.messages(), c.message.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{std::string(c.message)});
    }
}

TEST_F(UniverseBuildTest, ChannelsThatNoLongerMatchTheRowAreRefusedNotWrittenPastTheSlots) {
    // The channels change after the rows were built: one more channel, one past the end, one
    // at zero. Each must fail the count, and none may land outside the slots.
    for (std::uint16_t extra : {2, 9, 0}) {
        SCOPED_TRACE(extra);
        session.channels().clear();
        prompts.clear();
        channels(4, 1, 3);
        std::vector<UniverseRow> r = rows();
        r[0].transport = "ETHERNET";
        r[0].protocol = "E131";
        r[0].active = true;
        // The channel is added after the rows were scanned, so the row no longer matches: 2
        // duplicates, 9 lies past channel 3, and 0 is not a valid number.
        channel(4, extra);
        EXPECT_FALSE(buildUniverseRecords(session, prompts, r, ""));
        // All three fail the same count check, and the build stops before writing a key for the
        // stray channel.
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kSyncErrorChannelToWork)});
    }
}

TEST_F(UniverseBuildTest, StoredUniversesAreRebuiltFromTheChannels) {
    const RawChan& first = channel(1, 1);
    const RawChan& second = channel(1, 2, 1);
    channels(2, 1, 2); // used, never stored: stays without a record
    channel(3, 1);     // stored, with a duplicate
    channel(3, 1);
    // Universe 1 is rebuilt from its channels even though its stored key list is empty; universe
    // 40 has no channels and its record is dropped.
    store(1, kTransportEthernet, kProtocolE131); // its stored key list is empty
    store(3, kTransportCom, kProtocolRenard, 1);
    store(40, kTransportEthernet, kProtocolE131); // no channel uses it
    session.flags().modified = false;

    EXPECT_TRUE(rebuildStoredUniverses(session, prompts));
    // The duplicate in universe 3 is reported and that universe gets no record, yet the call still
    // returns true.
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Universe 3 Not Built - Dup Chan"});
    UniverseRecord expected = record(kTransportEthernet, kProtocolE131);
    expected.h_Universe = 1;
    expected.channelKeys = {first.key, second.key, second.key, second.key};
    ASSERT_EQ(session.tables().universes.records().size(), 1u);
    EXPECT_EQ(session.tables().universes.records()[0], expected);
    // The records changed, so the sequence is marked modified.
    EXPECT_TRUE(session.flags().modified);

    // Nothing changes the second time, so the sequence is not marked again.
    session.flags().modified = false;
    prompts.clear();
    EXPECT_TRUE(rebuildStoredUniverses(session, prompts));
    EXPECT_FALSE(session.flags().modified);
}

TEST_F(UniverseBuildTest, RebuildReportsWhatTheManagerWouldShow) {
    channel(6, 2);
    store(6, kTransportEthernet, kProtocolE131);
    channel(8, 1);
    store(8, kTransportCom, kProtocolRenard, 0); // a COM universe without its port
    // Unlike the duplicate above, this call returns false; the shared missing-channel message
    // comes before the per-universe line, and the COM universe without a port fails the port
    // check.
    EXPECT_FALSE(rebuildStoredUniverses(session, prompts));
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{std::string(kChannelMissingMessage),
                                                            "Universe 6 Not Built - Missing Chan",
                                                            std::string(kSyncErrorComPort)}));
    EXPECT_TRUE(session.tables().universes.records().empty());
}

} // namespace
} // namespace vxo::test
