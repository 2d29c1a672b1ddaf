/*
 * Gives output tests a session under a temporary home, with a fixed clock and scripted prompts.
 * Helpers add channels placed by universe and output channel number, and store universe records
 * straight into the session's tables.
 */
#pragma once

#include "model/OutputTables.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo::test {

// A session whose channels are placed by universe and output channel number.
class OutputFixture : public ::testing::Test {
protected:
    TempDir dir;
    FixedClock clock{{2021, 12, 1, 18, 0, 0}};
    ScriptedPrompts prompts;
    // The session is declared after dir, clock and prompts, and members are built in declaration
    // order, so it receives them already constructed.
    Session session{dir / "home", clock, prompts};

    RawChan& channel(std::uint16_t universe, std::uint16_t number, std::uint8_t rgb = 0,
                     std::uint8_t multiDmxGroup = 0) {
        ChannelSpec s;
        s.key = session.newKey();
        // The name is universe and number joined by a slash, so channel(2, 5) is named "2/5".
        s.name = std::to_string(universe) + "/" + std::to_string(number);
        s.controller = universe;
        s.controllerChannel = number;
        s.rgb = rgb;
        RawChan& c = *session.addChannel(s);
        c.h_MultipleDmxGroup = multiDmxGroup;
        return c;
    }
    // Single channels first..last of a universe.
    void channels(std::uint16_t universe, std::uint16_t first, std::uint16_t last) {
        // The counter is 32-bit so that a last of 65535 ends the loop; a 16-bit counter would wrap
        // to 0 and never exceed it.
        for (std::uint32_t n = first; n <= last; ++n)
            channel(universe, static_cast<std::uint16_t>(n));
    }
    void store(std::uint32_t universe, std::uint32_t transport, std::uint32_t protocol,
               std::uint32_t port = 0, std::string serial = {}) {
        UniverseRecord r;
        r.h_Universe = universe;
        r.h_Transport = transport;
        r.h_Protocol = protocol;
        r.h_Comport = port;
        r.h_FTDI_SerialNumber = std::move(serial);
        // The serial number string is moved into the record, and the record into the universe
        // table.
        session.tables().universes.append(std::move(r));
    }
};

} // namespace vxo::test
