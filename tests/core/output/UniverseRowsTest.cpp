/*
 * Tests scanUniverses, which groups the session's channels by universe into at most 75 rows sorted
 * by universe number, joining any stored record for that universe. Each row carries the span of
 * channel numbers, a problem text listing what is wrong, a multi-DMX group, and a transport,
 * protocol and status. Stored records are shown only for rows without a problem. The scan also
 * reports whether any channel is missing and whether rows were cut off.
 */
#include "output/UniverseRows.h"
#include "OutputFixture.h"
#include "output/OutputCodes.h"

namespace vxo::test {
namespace {

class UniverseRowsTest : public OutputFixture {};

// rgb and multi are passed to the fixture's channel() as they stand; a non-zero rgb makes the
// channel cover three numbers.
struct Placed {
    std::uint16_t number;
    std::uint8_t rgb = 0;
    std::uint8_t multi = 0;
};

struct InfoCase {
    const char* name;
    std::uint16_t fillTo; // single channels 1..fillTo first
    std::vector<Placed> more;
    std::string info;
    std::uint32_t start, end, count;
    std::uint16_t multiDmxGroup;
};

TEST_F(UniverseRowsTest, InfoStartEndAndGroupFollowTheChannelNumbers) {
    const InfoCase cases[] = {
        {"clean", 3, {}, "", 1, 3, 3, 0},
        {"zero", 2, {{0}}, "Chan Zero, ", 1, 2, 2, 0},
        {"gap", 0, {{1}, {3}}, "Missing Chan, ", 1, 3, 3, 0},
        {"gap at the start", 0, {{2}, {3}}, "Missing Chan, ", 2, 3, 2, 0},
        {"twice", 2, {{2}}, "Dup Chan, ", 1, 2, 2, 0},
        {"rgb over a single", 3, {{1, 1}}, "Dup Chan, ", 1, 3, 3, 0},
        {"rgb ends at 512", 509, {{510, 1}}, "", 1, 512, 512, 0},
        {"rgb at 511", 510, {{511, 1}}, "Chan 2Big, ", 1, 513, 513, 0},
        {"single at 513", 512, {{513}}, "Chan 2Big, ", 1, 513, 513, 0},
        {"rgb at 511 in a group", 510, {{511, 1, 2}}, "", 1, 513, 513, 2},
        {"group sums past 512 only",
         510,
         {{5, 0, 9}, {511, 1, 2}, {514, 0, 3}},
         "Dup Chan, ",
         1,
         514,
         514,
         5},
        {"past the tracked numbers", 0, {{1}, {9000, 0, 1}}, "Chan 2Big, ", 1, 1, 1, 1},
        {"all four in order",
         0,
         {{0}, {2}, {2}, {600}},
         "Chan Zero, Missing Chan, Dup Chan, Chan 2Big, ",
         2,
         600,
         599,
         0},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        session.channels().clear();
        channels(5, 1, c.fillTo);
        // Extra channels are placed after 1..fillTo, which lets a case repeat or overlap a number
        // already filled.
        for (const Placed& p : c.more)
            channel(5, p.number, p.rgb, p.multi);
        const UniverseScan scan = scanUniverses(session.channels(), session.tables().universes);
        ASSERT_EQ(scan.rows.size(), 1u);
        const UniverseRow& r = scan.rows[0];
        EXPECT_EQ(r.info, c.info);
        // A row is a problem exactly when its info text is non-empty, and the scan's missing flag
        // follows the Missing Chan entry.
        EXPECT_EQ(r.problem, !c.info.empty());
        EXPECT_EQ(scan.missing, c.info.find("Missing") != std::string::npos);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.channels, c.count);
        EXPECT_EQ(r.multiDmxGroup, c.multiDmxGroup);
    }
}

TEST_F(UniverseRowsTest, RowsShowTheirRecordsUnlessTheyHaveAProblem) {
    channels(3, 1, 4); // stored as COM
    channels(2, 1, 2); // no record
    channel(9, 1);     // stored, but with a duplicate
    channel(9, 1);
    channels(kControlUniverse, 1, 2); // control, stored
    channels(64001, 1, 1);            // stored USB
    store(3, kTransportCom, kProtocolRenard, 6);
    store(9, kTransportEthernet, kProtocolE131);
    store(kControlUniverse, 0, 0);
    store(64001, kTransportUsbDmx, kProtocolPixelNet, 0, "FT1234");
    // A stored universe that no channel uses produces no row.
    store(77, kTransportEthernet, kProtocolE131); // no channel uses it: no row

    const UniverseScan scan = scanUniverses(session.channels(), session.tables().universes);
    struct Expect {
        std::uint32_t universe;
        const char* transport;
        const char* protocol;
        const char* status;
        RowStatus colour;
        bool active, changeable;
        const char* serial;
    };
    // Universe 9 has a stored record but shows None because of its duplicate; rows with a record
    // start ticked and changeable, and a row with neither is plain and unchangeable.
    const Expect expected[] = {
        {2, "None", "None", "", RowStatus::Plain, false, false, ""},
        {3, "COM", "RENARD", "6", RowStatus::Ready, true, true, ""},
        {9, "None", "None", "", RowStatus::Problem, false, false, ""},
        {kControlUniverse, "Control", "Triggers", "", RowStatus::Ready, true, true, ""},
        {64001, "USB_DMX", "FTDI(DLL)-PixelNet", "", RowStatus::Ready, true, true, "FT1234"},
    };
    ASSERT_EQ(scan.rows.size(), std::size(expected));
    for (std::size_t i = 0; i < scan.rows.size(); ++i) {
        const UniverseRow& r = scan.rows[i];
        const Expect& e = expected[i];
        SCOPED_TRACE(e.universe);
        EXPECT_EQ(r.universe, e.universe);
        EXPECT_EQ(r.transport, e.transport);
        EXPECT_EQ(r.protocol, e.protocol);
        EXPECT_EQ(r.statusText(), e.status);
        EXPECT_EQ(r.status, e.colour);
        EXPECT_EQ(r.active, e.active);
        EXPECT_EQ(r.activeChangeable, e.changeable);
        EXPECT_EQ(r.serial, e.serial);
    }
}

TEST_F(UniverseRowsTest, ControlUniverseWithoutRecordCanBeTicked) {
    channel(kControlUniverse, 1);
    const UniverseScan scan = scanUniverses(session.channels(), session.tables().universes);
    ASSERT_EQ(scan.rows.size(), 1u);
    EXPECT_EQ(scan.rows[0].transport, "Control");
    EXPECT_EQ(scan.rows[0].status, RowStatus::Ready);
    EXPECT_FALSE(scan.rows[0].active);
    EXPECT_TRUE(scan.rows[0].activeChangeable);
}

TEST_F(UniverseRowsTest, AtMost75RowsLowestUniversesFirst) {
    // Universes are created from 200 down to 121 (80 in all), so the rows come out sorted by
    // number, not in insertion order, and the last five are cut.
    for (std::uint16_t u = 200; u > 120; --u)
        channel(u, 1);
    const UniverseScan scan = scanUniverses(session.channels(), session.tables().universes);
    EXPECT_TRUE(scan.tooMany);
    ASSERT_EQ(scan.rows.size(), 75u);
    EXPECT_EQ(scan.rows.front().universe, 121u);
    EXPECT_EQ(scan.rows.back().universe, 195u);
}

} // namespace
} // namespace vxo::test
