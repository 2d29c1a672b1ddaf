/*
 * Checks the words the compiled show format uses for transports and protocols against the reader
 * that parses them back. A protocol's word depends on the transport it is written under. The
 * reader must return the protocol that was written, or RS485 for the unnamed word. Transport words
 * must round-trip, and unknown words must give the reader's error text.
 */
#include "output/CompiledShowFormat.h"

#include <gtest/gtest.h>

namespace vxo::compiled {
namespace {

// The transports that carry output; None is the control transport.
constexpr TransportCode kOutputs[] = {TransportCode::Com, TransportCode::Ethernet, TransportCode::UsbDmx};

// Every protocol is written under a transport with a word the reader turns back into the same
// protocol; a protocol its transport does not offer is written unnamed and read as one that
// sends nothing.
TEST(CompiledShowFormat, ProtocolWordsReadBackAsTheProtocolWritten) {
    for (const TransportCode t : kOutputs) {
        for (const ProtocolInfo& p : kProtocols) {
            const std::string_view word = protocolWord(t, p.code);
            SCOPED_TRACE(std::string(p.listName) + " under " + std::string(transportWord(t)) + ": " + std::string(word));
            const auto back = protocolOfWord(word);
            ASSERT_TRUE(back) << back.error();
            if (p.transport == codeOf(t)) {
                EXPECT_EQ(codeOf(*back), p.code);
            } else {
                // A protocol listed under another transport is written unnamed.
                EXPECT_EQ(word, kUnnamedProtocol);
            }
            if (word == kUnnamedProtocol) {
                EXPECT_EQ(*back, Protocol::RS485);
            }
        }
        // Codes 0 and 99 match no protocol.
        EXPECT_EQ(protocolWord(t, 0u), kUnnamedProtocol);
        EXPECT_EQ(protocolWord(t, 99u), kUnnamedProtocol);
    }
}

TEST(CompiledShowFormat, TransportWordsReadBackAndAnUnknownWordIsAnError) {
    for (const TransportCode t : {TransportCode::None, TransportCode::Com, TransportCode::Ethernet, TransportCode::UsbDmx})
        EXPECT_EQ(transportOfWord(transportWord(t)), t) << transportWord(t);
    EXPECT_EQ(transportWord(TransportCode::None), kControlTransport);
    // Surrounding spaces and letter case are ignored.
    EXPECT_EQ(transportOfWord(" usb_dmx "), TransportCode::UsbDmx);
    struct Case {
        std::string_view word;
        std::string error;
    } cases[] = {
        {"SERIAL", "Unknown Transport from Export File"},
        {"", "Unknown Transport from Export File"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transportOfWord(c.word), std::unexpected(c.error)) << c.word;
    // An unknown protocol's error quotes the word as given.
    EXPECT_EQ(protocolOfWord("E1.31"), std::unexpected(std::string("Unknown Protocol from Export File \"E1.31\"")));
    EXPECT_EQ(protocolOfWord(" pixelnet"), Protocol::PixelNet);
}

} // namespace
} // namespace vxo::compiled
