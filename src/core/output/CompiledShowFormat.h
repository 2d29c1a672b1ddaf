#pragma once

// The compiled show (an output sequence file, .vxoIdata) as written by the compile and read by
// the show: its element names, the words of a universe's fields and what they stand for.
// Writer and reader both take them from here, so the two cannot drift apart.

#include "output/OutputCodes.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vxo::compiled {

// Elements, in the order the compile writes them.
inline constexpr std::string_view kRoot = "VXO_OutputSequence";
inline constexpr std::string_view kAudioFile = "AudioSourcePcmFile";
inline constexpr std::string_view kRdsText = "RDX_Text";
inline constexpr std::string_view kNic = "NIC";
inline constexpr std::string_view kTimeCells = "NumberOfTimeCells";
inline constexpr std::string_view kMsPerCell = "MilliSecPerTimeUnit";
inline constexpr std::string_view kDelayLoadPlay = "DelayLoadPlay";
inline constexpr std::string_view kDelayPlayBegin = "DelayPlayBegin";
inline constexpr std::string_view kTriggers = "Triggers";
inline constexpr std::string_view kTrigger = "TriggerEvent";
inline constexpr std::string_view kVideoStarts = "VideoStartArray";
inline constexpr std::string_view kVideoStart = "VideoStartData";
inline constexpr std::string_view kUniverseCount = "NumberOfUniverses";
inline constexpr std::string_view kUniverses = "TotalUniverses";
inline constexpr std::string_view kUniverse = "Universe";
inline constexpr std::string_view kUniverseNumber = "UniverseNumber";
inline constexpr std::string_view kTransport = "Transport";
inline constexpr std::string_view kComPort = "ComPortNumber";
inline constexpr std::string_view kBaud = "Baud";
inline constexpr std::string_view kParity = "Parity";
inline constexpr std::string_view kStop = "Stop";
inline constexpr std::string_view kProtocol = "Protocol";
inline constexpr std::string_view kSerialNumber = "h_FTDI_SerialNumber";
inline constexpr std::string_view kMultiDmxGroup = "h_MultiDmxGroup";
inline constexpr std::string_view kChannelCount = "ChannelsInUniverse";
inline constexpr std::string_view kChannels = "Channels";
inline constexpr std::string_view kChannel = "ChannelData";
inline constexpr std::string_view kChanInfo = "ChanInfo";
inline constexpr std::string_view kChannelNumber = "ChannelNumber";
inline constexpr std::string_view kLevels = "IlluminationData";
inline constexpr std::string_view kBlock = "Block"; // "start-XX,XX,..."

// The words of a universe's fields. Fields a transport does not use are written "0".
inline constexpr std::string_view kUnused = "0";
inline constexpr std::string_view kControlTransport = "CONTROL"; // the trigger universe
inline constexpr std::string_view kComTransport = "COM";
inline constexpr std::string_view kEthernetTransport = "ETHERNET";
inline constexpr std::string_view kUsbDmxTransport = "USB_DMX";
// A protocol the compile has no word for under its transport; the show sends nothing there.
inline constexpr std::string_view kUnnamedProtocol = "?????";
inline constexpr std::string_view kMarkParity = "MARKPARITY";
inline constexpr std::string_view kNoParity = "NOPARITY";
inline constexpr std::string_view kTwoStopBits = "TWOSTOPBITS";
inline constexpr std::string_view kOneStopBit = "ONESTOPBIT";

inline constexpr std::string_view kUnknownTransport = "Unknown Transport from Export File";
inline constexpr std::string_view kUnknownProtocol = "Unknown Protocol from Export File";

// The word a universe's transport is written with; the control universe's is kControlTransport.
std::string_view transportWord(TransportCode transport);
// The word of a protocol under its universe's transport: the protocol's file name when the
// transport offers it, else kUnnamedProtocol.
std::string_view protocolWord(TransportCode transport, Protocol protocol);
// Every other code value the records may hold.
std::string_view protocolWord(TransportCode transport, std::uint32_t protocolCode);
// "38400", "57600" or "115200" for the COM port's baud code 0, 1, anything else.
std::string_view baudWord(std::uint16_t baudCode);
// "25", "50" or "100" for the grid code 1, 2, anything else.
std::string_view msPerCellWord(std::uint16_t gridCode);

// Reading: the words as the writer spells them, any case, blanks around ignored. The
// control universe's transport reads as TransportCode::None; kUnnamedProtocol reads as the
// protocol that goes by it (RS485, which sends nothing). Any other word is an error that says
// so: the enums are made here and nowhere else.
std::expected<TransportCode, std::string> transportOfWord(std::string_view word);
std::expected<Protocol, std::string> protocolOfWord(std::string_view word);
// A COM port's parity and stop codes: 3 for mark parity, 2 for two stop bits, else 0.
std::uint32_t parityCodeOfWord(std::string_view word);
std::uint32_t stopCodeOfWord(std::string_view word);
// 1 for "25", 4 for "100", 2 (50 ms) for anything else.
std::uint16_t gridCodeOfMsPerCell(std::string_view word);

} // namespace vxo::compiled
