/*
 * Shared helpers for the import tests. A Base64 encoder builds encoded inputs, a Progress cancels
 * once a given step is reached, and ImportApp owns a whole test application. ImportApp's members
 * are built in declaration order, so the temp dir, clock and prompts exist before the session and
 * store that take them. Its constructor leaves a new sequence with a silent track and no pending
 * messages, and its helpers write input files and read back a channel's effects.
 */
#pragma once

#include "audio/SongFiles.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vxo::test {

// Packs up to three bytes into the 24-bit n and emits four 6-bit indices, padding each missing
// byte with '='. For example, {1} gives n = 0x010000, whose indices 0 and 16 give "AQ", so the
// result is "AQ==".
inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

// Stops at the given step.
class CancelAt final : public Progress {
public:
    explicit CancelAt(std::uint64_t step) : m_at(step) {}
    void begin(std::string_view, std::uint64_t) override {}
    // Once any step reaches m_at, the flag stays set for good. begin and end do not reset it.
    void step(std::uint64_t done, std::string_view) override { m_stop = m_stop || done >= m_at; }
    void end() override {}
    bool cancelled() const override { return m_stop; }

private:
    std::uint64_t m_at;
    bool m_stop = false;
};

// A new sequence with a silent track of the given length, ready for an import.
struct ImportApp {
    TempDir dir;
    FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;

    explicit ImportApp(std::uint32_t silenceMs = 2000) {
        EXPECT_TRUE(newSequence(session, store, progress, (dir / "Show.vxo").string()));
        // silenceMs is split into whole seconds and leftover milliseconds: 2000 gives (2, 0), and
        // 1000 gives (1, 0).
        EXPECT_TRUE(createSilentTrack(session, 0, silenceMs / 1000, silenceMs % 1000).has_value());
        // Setup messages are cleared so each test sees only the prompts its own commands raise.
        prompts.clear();
    }
    // The store is closed explicitly before the members are destroyed.
    ~ImportApp() { store.close(); }

    std::filesystem::path write(const std::string& name, const std::string& text) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<EffectData> effectsOf(const RawChan& c) {
        std::vector<EffectData> out;
        // Reads each effect in the order forEach visits them, and fails the test on any store
        // error.
        c.ChanEffects.forEach([&](std::uint32_t, GuidKey k) {
            EffectData e;
            EXPECT_EQ(store.readEffect(k, e), kStoreOk);
            out.push_back(e);
        });
        return out;
    }
    std::vector<std::uint32_t> startsOf(const RawChan& c) {
        std::vector<std::uint32_t> out;
        c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey) { out.push_back(cell); });
        return out;
    }
};

} // namespace vxo::test
