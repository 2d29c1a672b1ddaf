#pragma once

// Text files of other programs and users that the channels and effects read: a pixel plane's
// effect file in NutCracker and an RGB conversion profile. Each input is fed the way a user
// would meet it; shared by the fuzz programs and by the tests replaying the inputs they kept.
#include "channels/RgbConversion.h"
#include "editor/Renderer.h"
#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Clock.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace vxo::fuzz {

// A 40-cell sequence's session with its home and effects store in the (emptied) folder.
struct ScratchSession {
    std::filesystem::path folder;
    FixedClock clock{{2020, 12, 1, 18, 0, 0}};
    ScriptedPrompts prompts;
    Session session{folder / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;
    bool ready = false;

    explicit ScratchSession(const std::filesystem::path& scratch) : folder(emptied(scratch)) {
        session.createHomeFolders();
        ready = store.open(folder, "Seq");
        session.document().h_SizeOfDataArrayForAudioAndOutput = 40;
    }
    ~ScratchSession() { store.close(); }
    ScratchSession(const ScratchSession&) = delete;
    ScratchSession& operator=(const ScratchSession&) = delete;

    RawChan& channel(const std::string& name, std::uint8_t rgb = 0, std::uint8_t segment = 0) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.rgb = rgb;
        s.segment = segment;
        return *session.addChannel(s);
    }
    void place(RawChan& c, std::uint32_t cell, EffectData e) {
        e.E_Guid = session.newKey();
        if (store.addEffect(e) == kStoreOk)
            c.ChanEffects.set(cell, e.E_Guid);
    }
    static void write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    static const std::filesystem::path& emptied(const std::filesystem::path& folder) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            std::filesystem::remove_all(entry.path(), ec);
        return folder;
    }
};

// The pixel plane's effect is shaped by the input's first bytes, the rest is its file:
// length-1, start cell, extend, fade-in length and start level, fade-out length and end level.
// An empty input leaves the file missing. False when a member ends up with a level outside
// 0..100 or a colour wider than 24 bits.
inline constexpr std::size_t kPixelPlaneHeader = 7;

inline bool feedPixelPlaneFile(std::span<const std::uint8_t> input, const std::filesystem::path& folder) {
    ScratchSession s(folder);
    if (!s.ready)
        return true;
    std::array<std::uint8_t, kPixelPlaneHeader> h{};
    for (std::size_t i = 0; i < h.size() && i < input.size(); ++i)
        h[i] = input[i];
    RawChan& plane = s.channel("Matrix", 1, 1);
    plane.pixelPlane = 1;
    // RGB and single-colour members, one shorter than the sequence, one listed twice, and a
    // member key no channel has.
    RawChan& a = s.channel("Pixel 1", 1);
    RawChan& b = s.channel("Pixel 2");
    RawChan& c = s.channel("Pixel 3", 1);
    c.cellCount = 20;
    for (GuidKey k : {a.key, b.key, c.key, a.key, s.session.newKey()})
        plane.members.add(k);
    if (!input.empty())
        s.write(s.session.homeSubfolder("NutCracker") / "effect.txt",
                input.subspan(std::min(input.size(), kPixelPlaneHeader)));
    EffectData e;
    e.E_Cmd = kPixelPlane;
    e.E_Length = static_cast<std::uint16_t>(h[0] + 1);
    e.setName("effect.txt");
    e.E_PixelPlaneExtend = h[2];
    e.E_StartPixelPlaneRUIntensityLength = h[3];
    e.E_StartPixelPlaneRUIntensity = h[4];
    e.E_EndPixelPlaneRUIntensityLength = h[5];
    e.E_EndPixelPlaneRUIntensity = h[6];
    s.place(plane, h[1] % 48, e);
    Renderer renderer(s.session, s.store);
    renderer.renderChannel(plane);
    for (const RawChan* m : {&a, &b, &c}) {
        if (std::ranges::any_of(m->levels, [](float v) { return !(v >= 0.0f && v <= 100.0f); }) ||
            std::ranges::any_of(m->colors, [](std::uint32_t v) { return v > 0xFFFFFFu; }))
            return false;
    }
    return true;
}

// Loads the input as a conversion profile among a few channels (names repeating, an RGB one and
// a pixel plane that cannot be converted) and presses OK. False when it converted more than
// the seven convertible channels make triples for.
inline bool feedRgbProfile(std::span<const std::uint8_t> input, const std::filesystem::path& folder) {
    ScratchSession s(folder);
    if (!s.ready)
        return true;
    for (const char* name : {"Red 1", "Green 1", "Blue 1", "Red 2", "Green 2", "Blue 2", "Red 1"})
        s.channel(name);
    s.channel("Tree", 1);
    s.channel("Matrix", 1, 1).pixelPlane = 1;
    EffectData e;
    e.E_Cmd = kLevel;
    e.E_Length = 8;
    e.E_LevelValue = 60;
    s.place(s.session.channels()[0], 2, e);
    s.place(s.session.channels()[4], 30, e);
    const std::filesystem::path file = folder / "Profile.vxoRGBP";
    s.write(file, input);
    RgbConversionModel model(s.session);
    return model.loadProfile(file) && model.convert(s.store, s.progress) <= 2;
}

} // namespace vxo::fuzz
