/*
 * Converts a compiled show's field words to codes and back, using one table of transport words and
 * the protocol table. Writing maps each code to its word and falls back for values without a name:
 * the control word, the unnamed protocol, the fastest baud or the longest cell. Reading trims
 * blanks and compares case-insensitively. Unknown transports and protocols fail with a message,
 * while unknown parity, stop and cell words fall back to default codes.
 */
#include "output/CompiledShowFormat.h"

#include "support/Text.h"

#include <algorithm>
#include <cctype>

namespace vxo::compiled {

namespace {

// Equal length first, then a letter-by-letter compare ignoring case; the unsigned char cast keeps
// toupper defined for bytes above 127.
bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

struct TransportName {
    TransportCode code;
    std::string_view word;
};
constexpr TransportName kTransportWords[] = {{TransportCode::None, kControlTransport},
                                             {TransportCode::Com, kComTransport},
                                             {TransportCode::Ethernet, kEthernetTransport},
                                             {TransportCode::UsbDmx, kUsbDmxTransport}};

} // namespace

std::string_view transportWord(TransportCode transport) {
    for (const auto& t : kTransportWords)
        if (t.code == transport)
            return t.word;
    // A code missing from the table is written as the control transport.
    return kControlTransport;
}

std::string_view protocolWord(TransportCode transport, std::uint32_t protocolCode) {
    const ProtocolInfo* p = protocolByCode(protocolCode);
    // A protocol not in the table, or one that belongs to another transport, is written as
    // kUnnamedProtocol.
    return p && p->transport == codeOf(transport) ? p->fileName : kUnnamedProtocol;
}

std::string_view protocolWord(TransportCode transport, Protocol protocol) {
    return protocolWord(transport, codeOf(protocol));
}

std::string_view baudWord(std::uint16_t baudCode) {
    // Code 2 and any larger value give "115200".
    return baudCode == 0 ? "38400" : baudCode == 1 ? "57600" : "115200";
}

std::string_view msPerCellWord(std::uint16_t gridCode) {
    return gridCode == 1 ? "25" : gridCode == 2 ? "50" : "100";
}

std::expected<TransportCode, std::string> transportOfWord(std::string_view word) {
    word = trimmed(word);
    for (const auto& t : kTransportWords)
        if (same(word, t.word))
            return t.code;
    return std::unexpected(std::string(kUnknownTransport));
}

// The one place a protocol's code becomes the enum: only codes of the protocol table do.
std::expected<Protocol, std::string> protocolOfWord(std::string_view word) {
    word = trimmed(word);
    for (const ProtocolInfo& p : kProtocols)
        if (same(word, p.fileName))
            return static_cast<Protocol>(p.code);
    return std::unexpected(std::string(kUnknownProtocol) + " \"" + std::string(word) + "\"");
}

// Any other word, NOPARITY included, gives 0.
std::uint32_t parityCodeOfWord(std::string_view word) { return same(trimmed(word), kMarkParity) ? 3 : 0; }

std::uint32_t stopCodeOfWord(std::string_view word) { return same(trimmed(word), kTwoStopBits) ? 2 : 0; }

std::uint16_t gridCodeOfMsPerCell(std::string_view word) {
    word = trimmed(word);
    // An exact match after trimming: "50", "050" and any other word all give 2.
    if (word == "25")
        return 1;
    if (word == "100")
        return 4;
    return 2;
}

} // namespace vxo::compiled
