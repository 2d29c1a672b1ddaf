/*
 * Turns a universe's channel bytes into the frames each output protocol sends, and checks channel
 * counts against each protocol's limit. frameCapacity gives the buffer size buildFrame needs for a
 * protocol and channel count, and buildFrame refuses any smaller buffer. The FrameLayout it
 * returns gives the count of leading header bytes a writer may send apart and the total frame
 * length. E1.31 packets are built separately: fillE131Header lays down the fixed header, buildE131
 * adds sequence, options and data, and buildE131Sync builds the synchronisation packet.
 */
#include "output/Frames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vxo {

namespace {

const char* protocolName(Protocol p) {
    switch (p) {
    case Protocol::Renard: return "RENARD";
    case Protocol::E131: return "E131";
    case Protocol::RS485: return "RS485";
    case Protocol::EnttecOpen: return "Entec_Open";
    case Protocol::EnttecPro: return "Entec_Pro";
    case Protocol::NonRenardDmx: return "Non_Renard_DMX";
    case Protocol::Lynx: return "FTDI_VC";
    case Protocol::PixelNet: return "PIXELNET";
    case Protocol::DIYBlinky: return "DIYBLINKY";
    case Protocol::RenardUsb: return "RENARD_USB";
    }
    return "?";
}

// Most significant byte first: 0x1234 is stored as 0x12 then 0x34.
void storeBE16(std::uint8_t* p, std::size_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// Renard frame: sync, address, escaped bytes and a pad byte after every 100 or so bytes.
std::size_t renard(std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::size_t at = 0;
    out[at++] = 0x7E;
    out[at++] = 0x80;
    // counter starts at 2 for the two header bytes and counts the output bytes since the last pad.
    unsigned counter = 2;
    for (std::uint8_t v : in) {
        // Values 0x7D to 0x7F are escaped as 0x7F followed by 0x2F plus the offset, so 0x7E
        // becomes 0x7F 0x30.
        if (v >= 0x7D && v <= 0x7F) {
            out[at++] = 0x7F;
            out[at++] = static_cast<std::uint8_t>(0x2F + (v - 0x7D));
            counter += 2;
        } else {
            out[at++] = v;
            counter += 1;
        }
        // With every channel escaped, the first pad follows 49 channels and every later one
        // follows another 50, since the count restarts at 0.
        if (counter >= 100) {
            out[at++] = 0x7D;
            counter = 0;
        }
    }
    return at;
}

} // namespace

std::size_t channelLimit(Protocol protocol, bool multiDmx) {
    constexpr std::size_t kMultiLimit = 8192; // the most channel numbers a universe tracks
    switch (protocol) {
    case Protocol::PixelNet: return kPixelNetSlots;
    case Protocol::DIYBlinky: return multiDmx ? 8092 : kDmxSlots;
    case Protocol::E131:
    case Protocol::Renard:
    case Protocol::RenardUsb:
    case Protocol::RS485: return multiDmx ? kMultiLimit : kDmxSlots;
    case Protocol::EnttecOpen:
    case Protocol::EnttecPro:
    case Protocol::NonRenardDmx:
    case Protocol::Lynx: return kDmxSlots;
    }
    return kDmxSlots;
}

std::expected<void, std::string> checkChannelCount(std::uint32_t universe, Protocol protocol, bool multiDmx,
                                                   std::size_t channels) {
    char text[200];
    // The control universe is never checked.
    if (universe == kControlUniverse)
        return {};
    const std::size_t limit = channelLimit(protocol, multiDmx);
    if (channels > limit) {
        std::snprintf(text, sizeof text, "Universe %u - %s carries at most %zu Channels - It has %zu", universe,
                      protocolName(protocol), limit, channels);
        return std::unexpected(std::string(text));
    }
    if (protocol == Protocol::E131) {
        // last is the final universe the sub-universes occupy, so a universe U needing 3
        // sub-universes must have U + 2 within range.
        const std::size_t last = universe + std::max<std::size_t>(e131SubUniverses(channels, multiDmx), 1) - 1;
        if (universe < kE131FirstUniverse || last > kE131LastUniverse) {
            std::snprintf(text, sizeof text, "Universe %u - E131 Universes must lie between %u and %u", universe,
                          kE131FirstUniverse, kE131LastUniverse);
            return std::unexpected(std::string(text));
        }
    }
    return {};
}

std::size_t frameCapacity(Protocol protocol, std::size_t n) {
    switch (protocol) {
    case Protocol::Renard:
    // Worst case, with every channel escaped: 2 header bytes, 2 per channel, the pads and one
    // spare, so 512 channels give 2 + 1024 + 10 + 1 = 1037.
    case Protocol::RenardUsb: return 2 + 2 * n + (2 * n + 2) / 100 + 1;
    case Protocol::NonRenardDmx: return n + 1;
    case Protocol::EnttecOpen: return n + 1;
    // 4 header bytes, the start byte, n channels and the end byte.
    case Protocol::EnttecPro: return 4 + n + 2;
    case Protocol::Lynx: return 518;
    case Protocol::PixelNet: return 1 + kPixelNetSlots;
    case Protocol::DIYBlinky: return 4 + n + 1;
    case Protocol::E131: return kE131HeaderSize + std::min(n, kDmxSlots);
    case Protocol::RS485: return 0;
    }
    return 0;
}

std::expected<FrameLayout, FrameError> buildFrame(Protocol protocol, std::span<const std::uint8_t> ch,
                                                  std::span<std::uint8_t> out, bool leadingZero) {
    const std::size_t n = ch.size();
    // This checks the multi-universe limit; the limit for a single universe is checked by
    // checkChannelCount.
    if (n > channelLimit(protocol, true))
        return std::unexpected(FrameError::TooManyChannels);
    if (protocol == Protocol::RS485 || protocol == Protocol::E131)
        return std::unexpected(FrameError::NotSent);
    if (out.size() < frameCapacity(protocol, n))
        return std::unexpected(FrameError::BufferTooSmall);
    std::uint8_t* o = out.data();
    switch (protocol) {
    case Protocol::Renard:
    case Protocol::RenardUsb: return FrameLayout{0, renard(ch, o)};
    case Protocol::NonRenardDmx: {
        std::size_t at = 0;
        // The leading zero makes the frame one byte longer.
        if (leadingZero)
            o[at++] = 0x00;
        std::copy(ch.begin(), ch.end(), o + at);
        return FrameLayout{0, at + n};
    }
    case Protocol::EnttecOpen:
        o[0] = 0x00;
        std::copy(ch.begin(), ch.end(), o + 1);
        return FrameLayout{0, n + 1};
    case Protocol::EnttecPro: {
        // The length counts the zero start byte plus the channels and is stored low byte first:
        // 512 channels give 513, stored as 0x01 then 0x02.
        const std::size_t len = n + 1;
        o[0] = 0x7E;
        o[1] = 0x06;
        o[2] = static_cast<std::uint8_t>(len);
        o[3] = static_cast<std::uint8_t>(len >> 8);
        o[4] = 0x00;
        std::copy(ch.begin(), ch.end(), o + 5);
        o[5 + n] = 0xE7;
        // The total of n + 6 bytes matches frameCapacity.
        return FrameLayout{4, 4 + len + 1};
    }
    case Protocol::Lynx:
        o[0] = 0x7E;
        o[1] = 0x06;
        o[2] = 0x01;
        o[3] = 0x02;
        o[4] = 0x00;
        // Lynx frames are always 518 bytes: unused channels are zero-filled, and the end byte sits
        // at a fixed place.
        std::fill(o + 5, o + 517, std::uint8_t{0});
        std::copy(ch.begin(), ch.end(), o + 5);
        o[517] = 0xE7;
        return FrameLayout{0, 518};
    case Protocol::PixelNet:
        o[0] = 0xAA;
        // PixelNet frames always carry every slot, and slots past the given channels are 0.
        std::fill(o + 1, o + 1 + kPixelNetSlots, std::uint8_t{0});
        // 0xAA marks the start of a frame, so no slot may carry it.
        std::transform(ch.begin(), ch.end(), o + 1, [](std::uint8_t v) { return v == 0xAA ? std::uint8_t{0xAB} : v; });
        return FrameLayout{0, 1 + kPixelNetSlots};
    case Protocol::DIYBlinky: {
        const std::size_t len = n + 1;
        o[0] = 0x7E;
        o[1] = 0x06;
        o[2] = static_cast<std::uint8_t>(len);
        o[3] = static_cast<std::uint8_t>(len >> 8);
        o[4] = 0x00;
        std::copy(ch.begin(), ch.end(), o + 5);
        // Same shape as EnttecPro without the end byte, so n + 5 bytes.
        return FrameLayout{4, 4 + len};
    }
    case Protocol::E131:
    case Protocol::RS485: break;
    }
    return std::unexpected(FrameError::NotSent);
}

std::expected<void, FrameError> fillE131Header(std::span<std::uint8_t> out, const Cid& cid, std::uint16_t universe,
                                               std::size_t n, std::uint16_t syncAddress) {
    if (n > kDmxSlots)
        return std::unexpected(FrameError::TooManyChannels);
    if (out.size() < kE131HeaderSize)
        return std::unexpected(FrameError::BufferTooSmall);
    std::uint8_t* p = out.data();
    // The whole header is zeroed first, so every field not set below, including sequence and
    // options, is 0.
    std::memset(p, 0, kE131HeaderSize);
    storeBE16(p + 0, 0x0010);
    storeBE16(p + 2, 0x0000);
    std::memcpy(p + 4, "ASC-E1.17", 9);
    // Each length field is 0x7000 plus a byte count that grows with n; for 512 channels this one
    // is 0x7000 + 622.
    storeBE16(p + 16, 0x7000 + n + 110);
    p[21] = 4;
    std::memcpy(p + 22, cid.data(), cid.size());
    storeBE16(p + 38, 0x7000 + n + 88);
    p[43] = 2;
    std::memcpy(p + 44, "VXO", 3);
    p[108] = kE131Priority;
    storeBE16(p + kE131SyncAddressOffset, syncAddress);
    storeBE16(p + 113, universe);
    storeBE16(p + 115, 0x7000 + n + 11);
    p[117] = 0x02;
    p[118] = 0xA1;
    storeBE16(p + 119, 0x0000);
    storeBE16(p + 121, 0x0001);
    // The count covers the start byte at 125 plus the n channels.
    storeBE16(p + 123, n + 1);
    p[125] = 0x00;
    return {};
}

std::expected<std::size_t, FrameError> buildE131(std::span<std::uint8_t> out, const Cid& cid, std::uint16_t universe,
                                                 std::uint8_t sequence, std::uint8_t options,
                                                 std::span<const std::uint8_t> ch) {
    if (ch.size() > kDmxSlots)
        return std::unexpected(FrameError::TooManyChannels);
    if (out.size() < kE131HeaderSize + ch.size())
        return std::unexpected(FrameError::BufferTooSmall);
    (void)fillE131Header(out, cid, universe, ch.size());
    out[kE131SequenceOffset] = sequence;
    out[kE131OptionsOffset] = options;
    std::copy(ch.begin(), ch.end(), out.begin() + kE131HeaderSize);
    return kE131HeaderSize + ch.size();
}

std::expected<std::size_t, FrameError> buildE131Sync(std::span<std::uint8_t> out, const Cid& cid,
                                                     std::uint16_t syncAddress, std::uint8_t sequence) {
    if (out.size() < kE131SyncPacketSize)
        return std::unexpected(FrameError::BufferTooSmall);
    std::uint8_t* p = out.data();
    std::memset(p, 0, kE131SyncPacketSize);
    storeBE16(p + 0, 0x0010);
    std::memcpy(p + 4, "ASC-E1.17", 9);
    // Each length field here counts the bytes from its own offset to the end of the packet.
    storeBE16(p + 16, 0x7000 + kE131SyncPacketSize - 16);
    p[21] = 0x08; // root vector: extended
    std::memcpy(p + 22, cid.data(), cid.size());
    storeBE16(p + 38, 0x7000 + kE131SyncPacketSize - 38);
    p[43] = 0x01; // framing vector: synchronisation
    p[kE131SyncSequenceOffset] = sequence;
    storeBE16(p + 45, syncAddress);
    // 47..48 reserved, 0
    return kE131SyncPacketSize;
}

std::array<std::uint8_t, 4> e131Group(std::uint16_t universe) {
    // The universe's high and low bytes become the last two octets, so universe 258 gives
    // 239.255.1.2.
    return {239, 255, static_cast<std::uint8_t>(universe >> 8), static_cast<std::uint8_t>(universe)};
}

std::string e131GroupText(std::uint16_t universe) {
    char text[32];
    std::snprintf(text, sizeof text, "239.255.%d.%d", universe >> 8, universe & 0xFF);
    return text;
}

std::size_t e131SubUniverses(std::size_t n, bool multiDmx) {
    // The count rounds up, so kDmxSlots + 1 channels under multiDmx need 2 sub-universes.
    if (!multiDmx || n <= kDmxSlots)
        return 1;
    return (n + kDmxSlots - 1) / kDmxSlots;
}

} // namespace vxo
