// Live output end to end: vxo-cli plays the demo to its E1.31 universe inside a network
// namespace of the test's own while Wireshark's dissector, run as a separate program, decodes
// what went over the loopback.
#include "Run.h"

#include "support/NetNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace vxo::test;

namespace {

// Linux's /proc/self/exe gives the path of this test binary, which the namespace helper runs again
// for a single test.
std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Splits tshark's fields output into rows by line and into fields by tab. std::getline drops a
// trailing empty field, so a row whose last columns are empty comes back shorter, which the caller
// allows for.
std::vector<std::vector<std::string>> rowsOf(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string f;
        while (std::getline(cells, f, '\t'))
            fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// The numbers of a JSON array that follows `"key":[`.
std::vector<double> jsonNumbers(const std::string& json, const std::string& key) {
    // The +4 skips the two quotes, the colon and the bracket around the key. The text runs to the
    // first ']' after it, so nested arrays are not handled, and an empty array gives an empty
    // list.
    std::vector<double> out;
    const auto at = json.find("\"" + key + "\":[");
    if (at == std::string::npos)
        return out;
    std::istringstream in(json.substr(at + key.size() + 4, json.find(']', at) - at - key.size() - 4));
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::stod(item));
    return out;
}

// Slot values from the dissector's DMX data lines ("001-020: 241   0 ... |   0 ...", decimal).
std::vector<int> slotValues(const std::string& field) {
    // Lines are split on the commas that join the field's values. Only a line with a '-' before
    // its colon counts: when there is no '-', find returns npos, which is larger than the colon's
    // position. The '|' between the two halves of a row is skipped.
    std::vector<int> out;
    std::istringstream lines(field);
    std::string line;
    while (std::getline(lines, line, ',')) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || line.find('-') > colon)
            continue; // the column header
        std::istringstream words(line.substr(colon + 1));
        std::string w;
        while (words >> w)
            if (w != "|")
                out.push_back(std::stoi(w));
    }
    return out;
}

} // namespace

TEST(OutputCli, WiresharkDecodesThePlayedE131Stream) {
    // Outside its own namespace, the test only checks what it needs, runs this same test again in
    // a new network namespace and reports that run's result. The capture and play below happen
    // only in that inner run.
    if (!insideOwnNetNamespace()) {
        if (!namespacesAllowed())
            GTEST_SKIP() << "cannot make a network namespace here (unshare -n not permitted): capture skipped";
        if (!std::filesystem::exists("/usr/bin/tshark"))
            GTEST_SKIP() << "tshark is not installed (scripts/setup installs it): capture skipped";
        const auto inner = runInNetNamespace(selfPath(), "OutputCli.WiresharkDecodesThePlayedE131Stream");
        if (inner.skipped())
            GTEST_SKIP() << inner.output;
        EXPECT_EQ(inner.status, 0) << inner.output;
        return;
    }
    TempDir home;
    const std::string seq = (home / "d/Demo.vxo").string();
    ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home.path().string(), "demo", seq}, home.path()).exitCode, 0);

    const std::string pcap = (home / "capture.pcapng").string();
    // Port 5568 is E1.31's UDP port. tshark stops by itself after 6 seconds, which has to cover
    // the wait for its file, the pause and the 2-second play.
    Child capture("/usr/bin/tshark", {"-i", "lo", "-f", "udp port 5568", "-a", "duration:6", "-w", pcap}, home.path());
    // Up to 100 waits of 100 ms, 10 seconds in all, for tshark's output file as the sign that the
    // capture has begun.
    for (int i = 0; i < 100 && !std::filesystem::exists(pcap); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!std::filesystem::exists(pcap))
        GTEST_SKIP() << "tshark could not capture on the loopback here";
    // A further half second before playing, so that the stream's first packet, which must carry
    // sequence number 0, is not missed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // SDL's dummy audio driver lets the play run without a sound device.
    const auto played = run(VXO_CLI_PATH, {"--home", home.path().string(), "play", seq, "--seconds", "2"}, home.path(),
                            {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    // Waits for tshark to reach its autostop, giving up after 20 seconds.
    ASSERT_TRUE(capture.wait(std::chrono::seconds(20)).has_value());

    const auto frames = run("/usr/bin/tshark", {"-r", pcap, "-T", "fields", "-e", "frame.number"}, home.path());
    // No frames at all means the loopback cannot be captured on this machine, so the test skips
    // instead of failing.
    if (frames.out.empty())
        GTEST_SKIP() << "capturing on the loopback gives no packets on this machine (" << played.out
                     << " sent): capture skipped";
    // E1.31 is found by the ACN dissector's UDP heuristic, with its DMX layer switched on.
    const auto decoded = run("/usr/bin/tshark",
                             {"-r", pcap, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE", "-Y", "acn", "-T", "fields", "-e", "acn.dmx.universe", "-e", "acn.dmx.seq_number",
                              "-e", "acn.dmx.priority", "-e", "acn.dmx.options", "-e", "acn.dmx.count", "-e",
                              "acn.dmx.source_name", "-e", "_ws.malformed", "-e", "_ws.expert"},
                             home.path());
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const auto rows = rowsOf(decoded.out);
    ASSERT_GT(rows.size(), 30u) << "about 40 cells in two seconds of 50-ms cells, then 3 closing packets";
    int expectedSeq = 0;
    // Every row must be universe 1 at priority 100 from source "VXO", with sequence numbers
    // counting from 0 and wrapping at 256. The options field is parsed with base 0, so tshark's
    // "0x40" reads as hex. It must be 0x40, the E1.31 stream-terminated bit, on the last three
    // rows and 0 on the rest.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = rows[i];
        ASSERT_GE(r.size(), 6u);
        EXPECT_EQ(r[0], "1");
        EXPECT_EQ(std::stoi(r[1]), expectedSeq % 256);
        EXPECT_EQ(r[2], "100");
        const bool closing = i + 3 >= rows.size();
        EXPECT_EQ(std::stoi(r[3], nullptr, 0), closing ? 0x40 : 0);
        EXPECT_EQ(r[5], "VXO");
        // Short rows come from the empty trailing fields that rowsOf drops, so a short row counts
        // as having no malformed or expert entry.
        EXPECT_TRUE(r.size() < 7 || r[6].empty()) << "malformed packet";
        EXPECT_TRUE(r.size() < 8 || r[7].empty()) << "expert info: " << r[7];
        ++expectedSeq;
    }
    // The slot values against the rendered levels: each data packet carries the trees' bytes of
    // one cell (the integer part of level x 255 / 100), cells in order, about one per packet.
    std::vector<std::vector<double>> trees;
    // Takes the rendered level series of each of the eight Mini Tree channels from the levels
    // subcommand, with --to 200, to compare against what went over the wire.
    for (int t = 1; t <= 8; ++t) {
        const auto levels = run(VXO_CLI_PATH,
                                {"--home", home.path().string(), "levels", seq, "--channel",
                                 "Mini Tree " + std::to_string(t), "--to", "200"},
                                home.path());
        ASSERT_EQ(levels.exitCode, 0) << levels.err;
        trees.push_back(jsonNumbers(levels.out, "levels"));
        ASSERT_GT(trees.back().size(), 100u);
    }
    // Keeps only data packets (options 0), with slots shown in decimal and zeros printed, so each
    // packet's line parses into the same number of slots.
    const auto data = run("/usr/bin/tshark",
                          {"-r", pcap, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE", "-o",
                           "acn.dmx_display_view:Decimal", "-o", "acn.dmx_display_zeros:TRUE", "-Y",
                           "acn.dmx.options == 0", "-T", "fields", "-e", "acn.dmx.data"},
                          home.path());
    ASSERT_EQ(data.exitCode, 0) << data.err;
    std::istringstream packets(data.out);
    std::string line;
    std::size_t matched = 0, lit = 0;
    for (std::size_t i = 0; std::getline(packets, line); ++i) {
        SCOPED_TRACE(i);
        const std::vector<int> slots = slotValues(line);
        // Each packet carries 11 slots; the first 8 are compared with the trees in order.
        ASSERT_EQ(slots.size(), 11u) << line;
        const auto bytesOf = [&](std::size_t c) {
            std::vector<int> b;
            for (const auto& t : trees)
                b.push_back(static_cast<int>(std::clamp(t[c], 0.0, 100.0) * 255.0 / 100.0));
            return b;
        };
        const std::vector<int> sent(slots.begin(), slots.begin() + 8);
        // Packet i carries about cell i (the start cell first).
        bool found = false;
        // Searches cells i - 2 to i + 4, starting at 0 for the first two packets and bounded by
        // the series length, and stops at the first match. Small drift between packet count and
        // cell count therefore still matches.
        for (std::size_t c = i >= 2 ? i - 2 : 0; c <= i + 4 && c < trees[0].size() && !found; ++c)
            found = bytesOf(c) == sent;
        EXPECT_TRUE(found) << "no cell near " << i + 1 << " has the trees' bytes of packet " << i;
        matched += found;
        lit += std::any_of(sent.begin(), sent.end(), [](int v) { return v != 0; });
    }
    // Requiring more than 30 matches and at least one nonzero tree byte means an all-dark stream,
    // which would match any dark cell, cannot pass.
    EXPECT_GT(matched, 30u);
    EXPECT_GT(lit, 0u) << "the demo's trees are lit in its first seconds";

    // tshark's expert summary over the whole capture must hold no warning or error entry.
    const auto expert = run("/usr/bin/tshark", {"-r", pcap, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE", "-q", "-z", "expert"}, home.path());
    EXPECT_EQ(expert.out.find("Warning"), std::string::npos) << expert.out;
    EXPECT_EQ(expert.out.find("Error"), std::string::npos) << expert.out;
}

// Checks that play works when the sequence's work copies are absent and recreates the Hwav one. A
// damaged or missing song file must make play exit 1, with its reasons on stderr and nothing on
// stdout.
TEST(OutputCli, PlayMakesTheWorkCopyOfASequenceOpenedHeadlessAndSaysWhyItRefuses) {
    if (!insideOwnNetNamespace()) {
        if (!namespacesAllowed())
            GTEST_SKIP() << "cannot make a network namespace here (unshare -n not permitted): play skipped";
        const auto inner =
            runInNetNamespace(selfPath(), "OutputCli.PlayMakesTheWorkCopyOfASequenceOpenedHeadlessAndSaysWhyItRefuses");
        if (inner.skipped())
            GTEST_SKIP() << inner.output;
        EXPECT_EQ(inner.status, 0) << inner.output;
        return;
    }
    TempDir home;
    const auto folder = home / "d";
    const std::string seq = (folder / "Demo.vxo").string();
    ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home.path().string(), "demo", seq}, home.path()).exitCode, 0);
    const auto play = [&] {
        return run(VXO_CLI_PATH, {"--home", home.path().string(), "play", seq, "--seconds", "1"}, home.path(),
                   {{"SDL_AUDIODRIVER", "dummy"}});
    };
    // As if the sequence had only ever been opened headless: no work copies.
    for (const char* copy : {"VXO_PlayFile.Hwav", "VXO_PlayFile.HwavMaster"})
        std::filesystem::remove(folder / copy);
    const auto played = play();
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.out.find("\"cellsSent\":"), std::string::npos);
    // This catches a count of 0 only when cellsSent is the last member of the object.
    EXPECT_EQ(played.out.find("\"cellsSent\":0}"), std::string::npos) << played.out;
    EXPECT_TRUE(std::filesystem::exists(folder / "VXO_PlayFile.Hwav"));

    // Each refusal says why, and nothing pretends a play happened.
    std::filesystem::resize_file(folder / "DEMO.PCM", 4);
    auto refused = play();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_NE(refused.err.find("is not a VXC PCM File"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Unable to Play - The Song "), std::string::npos) << refused.err;
    // With the song file gone, only the general message is checked.
    std::filesystem::remove(folder / "DEMO.PCM");
    refused = play();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_NE(refused.err.find("Unable to Play - The Song "), std::string::npos) << refused.err;
}
