/*
 * Checks the frame builders for each serial and USB protocol against exact bytes, along with
 * capacity limits, refusal when the buffer is too small, and per-protocol channel limits. It also
 * checks the E1.31 data and synchronisation packets byte by byte and the multicast group
 * addressing. Output buffers are sized with frameCapacity and filled with 0xCC, so any byte
 * written past layout->total, or into a refused buffer, shows up. seq and cat build inputs and
 * expected frames.
 */
#include "output/Frames.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace vxo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts upward from first and wraps past 255 because the type is uint8_t; seq(512, 0) gives
// 0..255 twice.
Bytes seq(std::size_t n, std::uint8_t first = 1) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// header is the header length the builder reports; expected is the whole frame, including any
// header, pads and trailer.
struct FrameCase {
    const char* name;
    Protocol protocol;
    Bytes channels;
    bool leadingZero;
    Bytes expected;
    std::size_t header;
};

} // namespace

TEST(Frames, GoldenBytesPerProtocol) {
    const Bytes plain98(98, 0x11);
    const Bytes dmx512 = seq(512, 0);
    // Renard starts with 0x7E 0x80 and escapes 0x7D, 0x7E and 0x7F as 0x7F followed by the byte
    // minus 0x4E; for example, 0x7D becomes 0x7F 0x2F. A 0x7D pad follows every 100 bytes, header
    // included, and an escaped pair is never split by a pad. Enttec Pro and DIYBlinky send 0x7E,
    // label 6, a little-endian length of channels plus one, and start code 0: three channels give
    // length 4, and 600 give 0x0259. Only Enttec Pro and Lynx append 0xE7. Lynx pads to 512
    // channels, and PixelNet pads to 4096 with 0xAA sent as 0xAB.
    const FrameCase cases[] = {
        {"renard escapes", Protocol::Renard, {0x7D, 0x10, 0x7F}, true, {0x7E, 0x80, 0x7F, 0x2F, 0x10, 0x7F, 0x31}, 0},
        {"renard usb escapes 7E", Protocol::RenardUsb, {0x7E, 0x00}, true, {0x7E, 0x80, 0x7F, 0x30, 0x00}, 0},
        {"renard pad after 100", Protocol::Renard, plain98, true, cat({{0x7E, 0x80}, plain98, {0x7D}}), 0},
        {"renard pad restarts count", Protocol::Renard, Bytes(198, 0x11), true,
         cat({{0x7E, 0x80}, Bytes(98, 0x11), {0x7D}, Bytes(100, 0x11), {0x7D}}), 0},
        {"renard escaped pair crosses 100", Protocol::Renard, cat({Bytes(97, 0x11), {0x7E}}), true,
         cat({{0x7E, 0x80}, Bytes(97, 0x11), {0x7F, 0x30, 0x7D}}), 0},
        {"non-renard editor", Protocol::NonRenardDmx, {5, 6, 7}, true, {0, 5, 6, 7}, 0},
        {"non-renard show", Protocol::NonRenardDmx, {5, 6, 7}, false, {5, 6, 7}, 0},
        {"enttec open", Protocol::EnttecOpen, {9, 8}, true, {0, 9, 8}, 0},
        {"enttec pro 3", Protocol::EnttecPro, {1, 2, 3}, true, {0x7E, 0x06, 4, 0, 0, 1, 2, 3, 0xE7}, 4},
        {"enttec pro 512", Protocol::EnttecPro, dmx512, true, cat({{0x7E, 0x06, 0x01, 0x02, 0x00}, dmx512, {0xE7}}), 4},
        {"lynx pads to 512", Protocol::Lynx, {1, 2}, true,
         cat({{0x7E, 0x06, 0x01, 0x02, 0x00, 1, 2}, Bytes(510, 0), {0xE7}}), 0},
        {"pixelnet AA becomes AB", Protocol::PixelNet, {0xAA, 0x01, 0xAB}, true,
         cat({{0xAA, 0xAB, 0x01, 0xAB}, Bytes(4093, 0)}), 0},
        {"diyblinky", Protocol::DIYBlinky, {1, 2, 3}, true, {0x7E, 0x06, 4, 0, 0, 1, 2, 3}, 4},
        {"diyblinky 600", Protocol::DIYBlinky, Bytes(600, 9), true,
         cat({{0x7E, 0x06, 0x59, 0x02, 0x00}, Bytes(600, 9)}), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(frameCapacity(c.protocol, c.channels.size()), 0xCC);
        auto layout = buildFrame(c.protocol, c.channels, out, c.leadingZero);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->header, c.header);
        ASSERT_EQ(layout->total, c.expected.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(layout->total)), c.expected);
    }
}

TEST(Frames, RenardWorstCaseFitsItsCapacityAndSmallBuffersWriteNothing) {
    // Every byte escaped: the frame is twice the channel count plus header and pads.
    const Bytes all7E(512, 0x7E);
    Bytes out(frameCapacity(Protocol::Renard, all7E.size()));
    auto layout = buildFrame(Protocol::Renard, all7E, out);
    ASSERT_TRUE(layout.has_value());
    // Two header bytes, 1024 escaped bytes and ten pads.
    EXPECT_EQ(layout->total, 2u + 1024u + 10u);

    const struct {
        Protocol protocol;
        std::size_t channels;
    } cases[] = {{Protocol::Renard, 512}, {Protocol::PixelNet, 3}, {Protocol::Lynx, 1}, {Protocol::EnttecPro, 512}};
    for (const auto& c : cases) {
        Bytes ch(c.channels, 0x7E);
        // One byte short of capacity must be refused without touching the buffer, which the next
        // check confirms.
        Bytes small(frameCapacity(c.protocol, c.channels) - 1, 0xCC);
        EXPECT_EQ(buildFrame(c.protocol, ch, small).error(), FrameError::BufferTooSmall);
        EXPECT_EQ(small, Bytes(small.size(), 0xCC));
    }
    // E1.31 and RS485 frames are not built here; buildFrame refuses them as not sent.
    EXPECT_EQ(buildFrame(Protocol::E131, Bytes(3), out).error(), FrameError::NotSent);
    EXPECT_EQ(buildFrame(Protocol::RS485, Bytes(3), out).error(), FrameError::NotSent);
}

TEST(Frames, ChannelCountsAProtocolCannotCarryAreRefused) {
    const struct {
        std::uint32_t universe;
        Protocol protocol;
        bool multi;
        std::size_t channels;
        bool ok;
    } cases[] = {
        {1, Protocol::E131, false, 512, true},    {1, Protocol::E131, false, 513, false},
        {1, Protocol::E131, true, 1500, true},    {63998, Protocol::E131, true, 1024, true},
        {63999, Protocol::E131, true, 513, false}, {0, Protocol::E131, false, 10, false},
        {1, Protocol::EnttecPro, true, 513, false}, {1, Protocol::Lynx, false, 512, true},
        {1, Protocol::NonRenardDmx, false, 513, false}, {1, Protocol::Renard, false, 513, false},
        {1, Protocol::Renard, true, 2000, true},  {1, Protocol::PixelNet, true, 4096, true},
        {1, Protocol::PixelNet, true, 4097, false}, {1, Protocol::DIYBlinky, true, 8000, true},
        {kControlUniverse, Protocol::E131, false, 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.universe << " " << static_cast<int>(c.protocol) << " " << c.channels);
        auto r = checkChannelCount(c.universe, c.protocol, c.multi, c.channels);
        EXPECT_EQ(r.has_value(), c.ok);
        if (!r) {
            EXPECT_FALSE(r.error().empty());
        }
    }
    EXPECT_EQ(checkChannelCount(1, Protocol::E131, false, 600).error(),
              "Universe 1 - E131 carries at most 512 Channels - It has 600");
}

TEST(Frames, E131PacketFieldsAreBigEndianAtTheirOffsets) {
    Cid cid;
    std::iota(cid.begin(), cid.end(), std::uint8_t{0xA0});
    const Bytes ch = seq(512, 0);
    Bytes out(kE131MaxPacket + 10, 0xCC);
    auto size = buildE131(out, cid, 258, 7, 0, ch);
    // A 126-byte header plus 512 channels.
    ASSERT_EQ(size.value(), 638u);

    Bytes expectedHeader(kE131HeaderSize, 0);
    const auto put = [&](std::size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), expectedHeader.begin() + static_cast<long>(at)); };
    // Root layer: preamble size 0x10, the ACN identifier, and flags-length 0x7000 | 622, which is
    // 638 minus the 16 bytes before it, then root vector 4.
    put(0, {0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0, 0x72, 0x6E, 0, 0, 0, 4});
    put(22, Bytes(cid.begin(), cid.end()));
    // Framing layer: 0x7000 | 600 (638 - 38), vector 2, then the source name padded with zeros up
    // to offset 108.
    put(38, {0x72, 0x58, 0, 0, 0, 2, 'V', 'X', 'O'});
    // Priority 100, sync address 0, sequence 7, options 0, and universe 258 as 0x0102. Then the
    // DMP layer: 0x7000 | 523 (638 - 115), vector 2, address type 0xA1, first address 0, increment
    // 1, and property count 513 (0x0201), which counts the start code. The start code 0 comes
    // last.
    put(108, {100, 0, 0, 7, 0, 0x01, 0x02, 0x72, 0x0B, 0x02, 0xA1, 0, 0, 0, 1, 0x02, 0x01, 0x00});
    ASSERT_EQ(expectedHeader.size(), kE131HeaderSize);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 126), expectedHeader);
    EXPECT_EQ(Bytes(out.begin() + 126, out.begin() + 638), ch);
    // The byte right after the packet keeps its fill, so nothing was written past 638.
    EXPECT_EQ(out[638], 0xCC);

    // A short universe: every length follows n; stream termination sets the options byte.
    Bytes small(kE131HeaderSize + 3);
    // For three channels the total is 129: 129 - 16 = 113, 129 - 38 = 91, 129 - 115 = 14, and the
    // property count is 3 + 1 = 4.
    ASSERT_EQ(buildE131(small, cid, 1, 255, kE131StreamTerminated, Bytes{1, 2, 3}).value(), 129u);
    EXPECT_EQ((Bytes{small[16], small[17], small[38], small[39], small[115], small[116], small[123], small[124]}),
              (Bytes{0x70, 113, 0x70, 91, 0x70, 14, 0, 4}));
    EXPECT_EQ(small[111], 255);
    // A stream-termination flag puts 0x40 into the options byte at offset 112.
    EXPECT_EQ(small[112], 0x40);

    Bytes tooSmall(kE131HeaderSize + 2, 0xCC);
    EXPECT_EQ(buildE131(tooSmall, cid, 1, 0, 0, Bytes{1, 2, 3}).error(), FrameError::BufferTooSmall);
    // A refused build leaves the buffer untouched.
    EXPECT_EQ(tooSmall, Bytes(tooSmall.size(), 0xCC));
    EXPECT_EQ(buildE131(out, cid, 1, 0, 0, Bytes(513)).error(), FrameError::TooManyChannels);
}

TEST(Frames, MulticastGroupAndSubUniverses) {
    // The last two octets are the universe number's high and low bytes: 258 = 1 * 256 + 2, and
    // 63999 = 249 * 256 + 255.
    EXPECT_EQ(e131GroupText(1), "239.255.0.1");
    EXPECT_EQ(e131GroupText(258), "239.255.1.2");
    EXPECT_EQ(e131GroupText(63999), "239.255.249.255");
    EXPECT_EQ(e131Group(258), (std::array<std::uint8_t, 4>{239, 255, 1, 2}));
    // In multi mode the count is 512 channels per sub-universe, rounded up; without multi mode it
    // is always one.
    EXPECT_EQ(e131SubUniverses(512, true), 1u);
    EXPECT_EQ(e131SubUniverses(513, true), 2u);
    EXPECT_EQ(e131SubUniverses(1536, true), 3u);
    EXPECT_EQ(e131SubUniverses(700, false), 1u);
}

TEST(Frames, E131SynchronisationAddressAndPacket) {
    Cid cid;
    std::iota(cid.begin(), cid.end(), std::uint8_t{0xA0});
    // A data packet names its synchronisation universe in the two bytes after the priority.
    Bytes data(kE131HeaderSize);
    ASSERT_TRUE(fillE131Header(data, cid, 1, 0, 0x1234).has_value());
    // The sync address 0x1234 goes big-endian into offsets 109 and 110, between the priority and
    // the sequence byte.
    EXPECT_EQ((Bytes{data[108], data[109], data[110], data[111]}), (Bytes{100, 0x12, 0x34, 0}));
    ASSERT_TRUE(fillE131Header(data, cid, 1, 0).has_value());
    EXPECT_EQ((Bytes{data[109], data[110]}), (Bytes{0, 0}));

    // The synchronisation packet: root layer with the extended vector, then the framing layer
    // with its sequence number and address, 49 bytes in all.
    Bytes sync(60, 0xCC);
    ASSERT_EQ(buildE131Sync(sync, cid, 258, 9).value(), 49u);
    Bytes expected(49, 0);
    const auto put = [&](std::size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), expected.begin() + static_cast<long>(at)); };
    // Root flags-length 0x7000 | 33 (49 - 16), with vector 8.
    put(0, {0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0, 0x70, 33, 0, 0, 0, 0x08});
    put(22, Bytes(cid.begin(), cid.end()));
    // Framing flags-length 0x7000 | 11 (49 - 38), vector 1, sequence 9, sync address 258 as
    // 0x0102, and two reserved zero bytes.
    put(38, {0x70, 11, 0, 0, 0, 0x01, 9, 0x01, 0x02, 0, 0});
    EXPECT_EQ(Bytes(sync.begin(), sync.begin() + 49), expected);
    EXPECT_EQ(sync[49], 0xCC);
    Bytes tooSmall(48);
    // 48 bytes is one short of the 49 the packet needs.
    EXPECT_EQ(buildE131Sync(tooSmall, cid, 1, 0).error(), FrameError::BufferTooSmall);
}
