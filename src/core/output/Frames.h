#pragma once

#include "output/OutputCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace vxo {

inline constexpr std::size_t kDmxSlots = 512;
inline constexpr std::size_t kPixelNetSlots = 4096;
// E1.31 universes that may go on the wire (the rest of the 16-bit range is reserved).
inline constexpr std::uint32_t kE131FirstUniverse = 1;
inline constexpr std::uint32_t kE131LastUniverse = 63999;

// Most channel bytes one universe of this protocol can carry. A multi-DMX group lets E1.31
// spread a universe over consecutive universes and lets Renard, PixelNet and DIYBlinky carry it
// in one larger frame; DMX-framed adapters stay at one DMX universe.
std::size_t channelLimit(Protocol protocol, bool multiDmx);

// Empty when a universe of this protocol, number and channel count can be sent; otherwise the
// message that refuses it.
std::expected<void, std::string> checkChannelCount(std::uint32_t universe, Protocol protocol,
                                                   bool multiDmx, std::size_t channels);

// Where the bytes of one frame sit in its buffer: the first `header` bytes are one write and
// the remaining `total - header` bytes a second write (header 0: one write of `total`).
struct FrameLayout {
    std::size_t header = 0;
    std::size_t total = 0;
    bool operator==(const FrameLayout&) const = default;
};

// Bytes a frame of n channel bytes can take at most: the buffer every builder below is handed.
std::size_t frameCapacity(Protocol protocol, std::size_t channels);

enum class FrameError { BufferTooSmall, TooManyChannels, NotSent };

// Builds the frame of one cell for a serial or USB protocol into out. On failure nothing is
// written. `leadingZero` is the non-Renard DMX start byte sent by the editor's output only.
std::expected<FrameLayout, FrameError> buildFrame(Protocol protocol, std::span<const std::uint8_t> channels,
                                                  std::span<std::uint8_t> out, bool leadingZero = true);

// ---- E1.31 ----

inline constexpr std::size_t kE131HeaderSize = 126;
inline constexpr std::size_t kE131MaxPacket = kE131HeaderSize + kDmxSlots;
inline constexpr std::uint16_t kE131Port = 5568;
inline constexpr std::size_t kE131SequenceOffset = 111;
inline constexpr std::size_t kE131OptionsOffset = 112;
inline constexpr std::uint8_t kE131StreamTerminated = 0x40;
inline constexpr std::uint8_t kE131Priority = 100;
inline constexpr std::size_t kE131SyncAddressOffset = 109;
// A synchronisation packet: root layer, then a framing layer of sequence number and address.
inline constexpr std::size_t kE131SyncPacketSize = 49;
inline constexpr std::size_t kE131SyncSequenceOffset = 44;

using Cid = std::array<std::uint8_t, 16>;

// Fills the 126 header bytes of a packet carrying n (<= 512) channel bytes, with sequence
// number and options 0. out must hold at least 126 bytes. A synchronisation address other than
// 0 tells receivers to hold the data until a synchronisation packet of that universe comes.
std::expected<void, FrameError> fillE131Header(std::span<std::uint8_t> out, const Cid& cid,
                                               std::uint16_t universe, std::size_t channels,
                                               std::uint16_t syncAddress = 0);

// The synchronisation packet of universe syncAddress (1..63999): receivers apply the data they
// hold for it at once. Returns its size (49).
std::expected<std::size_t, FrameError> buildE131Sync(std::span<std::uint8_t> out, const Cid& cid,
                                                     std::uint16_t syncAddress, std::uint8_t sequence);

// A whole datagram: header, sequence number, options and the channel bytes. Returns its size.
std::expected<std::size_t, FrameError> buildE131(std::span<std::uint8_t> out, const Cid& cid, std::uint16_t universe,
                                                 std::uint8_t sequence, std::uint8_t options,
                                                 std::span<const std::uint8_t> channels);

// The multicast group of a universe: 239.255.<high byte>.<low byte>.
std::array<std::uint8_t, 4> e131Group(std::uint16_t universe);
std::string e131GroupText(std::uint16_t universe);

// Number of E1.31 universes a universe of n channels is sent as.
std::size_t e131SubUniverses(std::size_t channels, bool multiDmx);

} // namespace vxo
