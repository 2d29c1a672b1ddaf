#include "desk/DemoSequence.h"

#include "editor/Renderer.h"

#include "audio/PcmFile.h"
#include "audio/SongImport.h"
#include "channels/SelectChannels.h"
#include "editor/Mirror.h"
#include "editor/Renderer.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Bytes.h"
#include "support/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace vxo {

namespace {

namespace fs = std::filesystem;

// The tune: the chorus of "Jingle Bells" (1857) at 120 beats a minute, 16 bars of 4 beats,
// with a second of ring-out after the last note.
constexpr double kEighth = 0.25; // seconds
constexpr int kBars = 16;
constexpr double kBarSeconds = 8 * kEighth;
constexpr double kTailSeconds = 1.0;

struct Note {
    int midi;
    int eighths;
};

// clang-format off
constexpr Note kMelody[] = {
    {76, 2}, {76, 2}, {76, 4},  {76, 2}, {76, 2}, {76, 4},  {76, 2}, {79, 2}, {72, 3}, {74, 1},  {76, 8},
    {77, 2}, {77, 2}, {77, 3}, {77, 1},  {77, 2}, {76, 2}, {76, 2}, {76, 1}, {76, 1},
    {76, 2}, {74, 2}, {74, 2}, {76, 2},  {74, 4}, {79, 4},
    {76, 2}, {76, 2}, {76, 4},  {76, 2}, {76, 2}, {76, 4},  {76, 2}, {79, 2}, {72, 3}, {74, 1},  {76, 8},
    {77, 2}, {77, 2}, {77, 3}, {77, 1},  {77, 2}, {76, 2}, {76, 2}, {76, 1}, {76, 1},
    {79, 2}, {79, 2}, {77, 2}, {74, 2},  {72, 8},
};
// clang-format on

struct Chord {
    int root;  // bass on beats 1 and 3
    int fifth; // bass on beats 2 and 4
    int tones[3];
};
constexpr Chord kC{48, 43, {60, 64, 67}};
constexpr Chord kF{41, 48, {57, 60, 65}};
constexpr Chord kD7{50, 45, {57, 60, 66}};
constexpr Chord kG{43, 50, {55, 59, 62}};
constexpr Chord kG7{43, 50, {53, 59, 62}};
constexpr Chord kChords[kBars] = {kC, kC, kC, kC, kF, kC, kD7, kG, kC, kC, kC, kC, kF, kC, kG7, kC};

double hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

double sine(double hertz, double t) {
    return std::sin(2 * std::numbers::pi * hertz * t);
}

// Rises over attack seconds and falls over release seconds before the end.
double edges(double t, double length, double attack, double release) {
    return std::clamp(std::min(t / attack, (length - t) / release), 0.0, 1.0);
}

// Two float channels the voices are added into, then scaled to 16 bits.
class Mix {
public:
    explicit Mix(double seconds) : m_left(frameAt(seconds)), m_right(m_left.size()) {}

    // Adds wave(t) from start for the given seconds; pan 0 is left, 1 right.
    template <typename Wave> void add(double start, double seconds, double pan, Wave&& wave) {
        const std::size_t from = frameAt(start);
        const std::size_t to = std::min(frameAt(start + seconds), m_left.size());
        for (std::size_t i = from; i < to; ++i) {
            const double v = wave(static_cast<double>(i - from) / kPcmRate);
            m_left[i] += static_cast<float>(v * (1 - pan));
            m_right[i] += static_cast<float>(v * pan);
        }
    }

    // Interleaved little-endian 16-bit frames, the loudest sample at 85 % of full scale.
    std::vector<std::uint8_t> frames() const {
        float peak = 1e-6f;
        for (std::size_t i = 0; i < m_left.size(); ++i)
            peak = std::max({peak, std::abs(m_left[i]), std::abs(m_right[i])});
        const float scale = 0.85f * 32767.0f / peak;
        std::vector<std::uint8_t> out(m_left.size() * kPcmFrameBytes);
        for (std::size_t i = 0; i < m_left.size(); ++i) {
            storeLE(out.data() + i * kPcmFrameBytes,
                    static_cast<std::int16_t>(std::lround(m_left[i] * scale)));
            storeLE(out.data() + i * kPcmFrameBytes + 2,
                    static_cast<std::int16_t>(std::lround(m_right[i] * scale)));
        }
        return out;
    }

private:
    static std::size_t frameAt(double seconds) { return static_cast<std::size_t>(seconds * kPcmRate); }

    std::vector<float> m_left;
    std::vector<float> m_right;
};

std::vector<std::uint8_t> demoTune() {
    const double songSeconds = kBars * kBarSeconds + kTailSeconds;
    Mix mix(songSeconds);

    // Melody: a bell-like tone, a little left.
    double at = 0;
    for (std::size_t n = 0; n < std::size(kMelody); ++n) {
        const double f = hz(kMelody[n].midi);
        const double held = kMelody[n].eighths * kEighth;
        const double length = n + 1 == std::size(kMelody) ? held + kTailSeconds : held;
        mix.add(at, length, 0.4, [&](double t) {
            const double tone = sine(f, t) + 0.35 * sine(2 * f, t) + 0.12 * sine(3 * f, t);
            return 0.3 * tone * std::exp(-2.5 * t) * edges(t, length, 0.005, 0.03);
        });
        at += held;
    }

    std::minstd_rand noise(2024); // the same bells on every run
    for (int bar = 0; bar < kBars; ++bar) {
        const Chord& chord = kChords[bar];
        const double start = bar * kBarSeconds;
        const bool last = bar + 1 == kBars;
        // Pad: the chord held softly through the bar.
        const double padLength = last ? kBarSeconds + kTailSeconds : kBarSeconds;
        for (int tone : chord.tones) {
            const double f = hz(tone);
            mix.add(start, padLength, 0.5,
                    [&](double t) { return 0.06 * sine(f, t) * edges(t, padLength, 0.25, 0.3); });
        }
        for (int beat = 0; beat < 4; ++beat) {
            const double beatStart = start + beat * 2 * kEighth;
            if (last && beat > 0)
                break;
            // Bass: a triangle wave, root and fifth in turn.
            const double f = hz(beat % 2 == 0 ? chord.root : chord.fifth);
            const double bassLength = 2 * kEighth * 0.9;
            mix.add(beatStart, bassLength, 0.5, [&](double t) {
                const double phase = f * t - std::floor(f * t);
                const double triangle = 4 * std::abs(phase - 0.5) - 1;
                return 0.35 * triangle * std::exp(-3 * t) * edges(t, bassLength, 0.01, 0.03);
            });
            // Kick on beats 1 and 3: a sine falling from 135 Hz to 45 Hz.
            if (beat % 2 == 0)
                mix.add(beatStart, 0.3, 0.5, [](double t) {
                    const double cycles = 45 * t + 90 * (1 - std::exp(-30 * t)) / 30;
                    return 0.45 * std::sin(2 * std::numbers::pi * cycles) * std::exp(-12 * t);
                });
            // Sleigh bells on every eighth, louder off the beat, a little right.
            for (int half = 0; half < 2; ++half) {
                const double level = half == 1 ? 0.1 : 0.06;
                mix.add(beatStart + half * kEighth, 0.15, 0.65, [&](double t) {
                    const double hiss = static_cast<double>(noise()) / noise.max() * 2 - 1;
                    const double ring = 0.3 * sine(5200, t) + 0.2 * sine(7900, t);
                    return level * (0.5 * hiss + ring) * std::exp(-35 * t);
                });
            }
        }
    }
    return mix.frames();
}

bool writeWav(const fs::path& file, const std::vector<std::uint8_t>& frames) {
    AtomicFile out(file);
    // A temporary file read back at once: no need to wait for the disk.
    return out.open() && out.write(wavHeader(static_cast<std::uint32_t>(frames.size()))) &&
           out.write(frames) && out.commit(AtomicFile::Sync::No);
}

// Effects on the demo's channels, each kept inside the sequence; an effect on a segment
// parent is repeated on its members as the editor does.
class Placer {
public:
    Placer(Session& session, EffectStore& store)
        : m_session(session), m_store(store), m_cells(session.document().numberOfTimeCells()) {}

    bool ok() const { return m_ok; }

    EffectData ramp(std::uint16_t kind, std::uint32_t length, float from, float to) {
        EffectData e = m_session.newEffect();
        e.E_Cmd = kind;
        e.E_Length = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, UINT16_MAX));
        e.E_StartValue = from;
        e.E_EndValue = to;
        return e;
    }
    EffectData level(std::uint32_t length, float value) {
        EffectData e = ramp(kLevel, length, 0, 0);
        e.E_LevelValue = value;
        return e;
    }
    // A colour gradient over the effect, its levels by the kind.
    EffectData gradient(std::uint16_t kind, std::uint32_t length, std::uint32_t from, std::uint32_t to) {
        EffectData e = kind == kLevel    ? level(length, 100)
                       : kind == kRampUp ? ramp(kind, length, 0, 100)
                                         : ramp(kind, length, 100, 0);
        e.E_OCcolorStart = from;
        e.E_OCcolorEnd = to;
        e.E_RGBcolor = from;
        e.E_TotalRgbTime = e.E_Length;
        return e;
    }

    void put(RawChan& channel, std::uint32_t cell, EffectData e) {
        if (cell >= m_cells)
            return;
        e.E_Active = 1;
        e.E_Length = static_cast<std::uint16_t>(std::min<std::uint32_t>(e.E_Length, m_cells - cell));
        if (e.E_TotalRgbTime != 0)
            e.E_TotalRgbTime = e.E_Length;
        if (m_store.addEffect(e) != kStoreOk) {
            m_ok = false;
            return;
        }
        channel.ChanEffects.set(cell, e.E_Guid);
        mirrorAdd(m_session, m_store, channel, cell, e);
    }

private:
    Session& m_session;
    EffectStore& m_store;
    std::uint32_t m_cells;
    bool m_ok = true;
};

// Colours as 0x00BBGGRR.
constexpr std::uint32_t kRed = 0x000000FF;
constexpr std::uint32_t kGreen = 0x0000FF00;
constexpr std::uint32_t kGold = 0x0000C8FF;
constexpr std::uint32_t kIce = 0x00FF7828;
constexpr std::uint32_t kWhite = 0x00FFFFFF;

bool placeEffects(Session& session, EffectStore& store, const std::vector<RawChan*>& trees, RawChan& arch,
                  RawChan& segment) {
    Placer p(session, store);
    const std::uint32_t beat = 500 / session.document().milliSecPerTimeUnit();
    auto at = [&](int bar, int beats = 0) {
        return static_cast<std::uint32_t>(bar * 4 + beats) * beat;
    };
    const std::uint32_t cells = session.document().numberOfTimeCells();
    const int n = static_cast<int>(trees.size());

    EffectStore::Batch batch(store);
    // "Jingle bells": a chase along the trees on the beat, back the other way the second time.
    // Each flash fades over two beats; the last one of a chase over one, so that nothing
    // overlaps what follows.
    for (int b = 0; b < 16; ++b) {
        const std::uint32_t fade = b == 15 ? beat : 2 * beat;
        p.put(*trees[b % n], at(0, b), p.ramp(kRampDown, fade, 100, 0));
        p.put(*trees[n - 1 - b % n], at(8, b), p.ramp(kRampDown, fade, 100, 0));
    }
    // "Oh what fun": the whole segment swells, pulses on the beat, then fades twice.
    p.put(segment, at(4), p.ramp(kRampUp, 4 * beat, 0, 100));
    for (int b = 0; b < 8; ++b)
        p.put(segment, at(5, b), p.ramp(kRampDown, beat, 100, 30));
    p.put(segment, at(7, 0), p.ramp(kRampDown, 2 * beat, 100, 10));
    p.put(segment, at(7, 2), p.ramp(kRampDown, 2 * beat, 100, 10));
    // The second time odd and even trees take turns.
    for (int b = 0; b < 12; ++b)
        for (int t = b % 2; t < n; t += 2)
            p.put(*trees[t], at(12, b), p.level(beat, 100));
    // The last note: all on, then out by the end of the song.
    p.put(segment, at(15), p.level(2 * beat, 100));
    p.put(segment, at(15, 2), p.ramp(kRampDown, cells, 100, 0));

    // The arch fades in, walks through the colours two bars at a time and fades out.
    constexpr std::uint32_t palette[] = {kRed, kGreen, kGold, kRed, kIce, kWhite, kGreen, kRed, kGold};
    constexpr int steps = static_cast<int>(std::size(palette)) - 1;
    for (int i = 0; i < steps; ++i) {
        const std::uint16_t kind = i == 0 ? kRampUp : i + 1 == steps ? kRampDown : kLevel;
        const std::uint32_t length = i + 1 == steps ? cells : 8 * beat;
        p.put(arch, at(2 * i), p.gradient(kind, length, palette[i], palette[i + 1]));
    }
    return p.ok() && batch.commit();
}

// The song through the same import a WAV file takes, from a temporary folder beside the
// sequence that is removed afterwards.
bool attachDemoSong(Session& session) {
    const fs::path temp = session.sequenceFolder() / ("." + session.baseName() + "-song");
    const fs::path wav = temp / (session.baseName() + ".wav");
    bool ok = createFolder(temp) && writeWav(wav, demoTune());
    if (!ok)
        session.prompts().message("Unable to Write the Demo Song " + wav.string());
    ok = ok && importSong(session, wav, {}).has_value();
    std::error_code ec;
    fs::remove_all(temp, ec);
    return ok;
}

ChannelSpec yardChannel(Session& session, std::string_view name, std::uint16_t channel, std::uint8_t rgb) {
    ChannelSpec s;
    s.key = session.newKey();
    s.controller = 1;
    s.controllerChannel = channel;
    s.name = std::string(name);
    s.rgb = rgb;
    return s;
}

} // namespace

bool makeDemoSequence(Session& session, EffectStore& store, Progress& progress, const fs::path& seqPath) {
    UserPrompts& prompts = session.prompts();
    const fs::path path = fs::absolute(seqPath).lexically_normal();
    if (upperExtension(path) != "VXO") {
        prompts.message(kNotVxoFile);
        return false;
    }
    if (session.document().sequenceLoaded) {
        prompts.message(kAlreadyActiveSequence);
        return false;
    }
    std::error_code ec;
    if (fs::exists(path, ec)) {
        prompts.message(std::string(kDemoExists) + path.string());
        return false;
    }
    createFolder(path.parent_path());
    if (!newSequence(session, store, progress, path.string()) || !attachDemoSong(session))
        return false;

    std::vector<RawChan*> trees;
    for (int i = 1; i <= kDemoTrees; ++i) {
        RawChan* tree = session.addChannel(yardChannel(
            session, std::string(kDemoTreePrefix) + std::to_string(i), static_cast<std::uint16_t>(i), 0));
        if (!tree)
            return false;
        trees.push_back(tree);
    }
    RawChan* arch = session.addChannel(yardChannel(session, kDemoArch, kDemoTrees + 1, 1));
    if (!arch)
        return false;

    // The segment is made as "Manage Segment Channels" makes it, from the trees.
    SelectChannelsModel segment(session, GroupKind::Segment);
    segment.setName(std::string(kDemoSegment));
    std::vector<std::size_t> treeRows;
    for (std::size_t i = 0; i < segment.grid().rows().size(); ++i)
        if (!segment.grid().rows()[i].rgb)
            treeRows.push_back(i);
    segment.grid().check(treeRows, true);
    RawChan* parent = segment.save() ? session.channels().findByKey(segment.parentKey()) : nullptr;
    if (!parent)
        return false;
    // Saved with the sequence, so opening the demo finds it and leaves the sequence unmodified.
    session.channels().ensureMasterLighting(session.keys(), session.document().numberOfTimeCells());

    auto& groups = session.tables().groups;
    ViewGroup& yard = groups.emplace_back();
    yard.name = std::string(kDemoGroup);
    for (const RawChan* tree : trees)
        yard.add(tree->key);
    yard.add(arch->key);
    ViewGroup& asOne = groups.emplace_back();
    asOne.name = std::string(kDemoSegmentGroup);
    asOne.add(parent->key);
    asOne.add(arch->key);
    session.document().h_WhichViewableWorkGroupIsActive = std::string(kDemoGroup);

    // Controller 1 goes out as E1.31 universe 1: the trees, then the arch's three slots.
    UniverseRecord universe;
    universe.h_Universe = 1;
    universe.h_Transport = 2;
    universe.h_Protocol = 2;
    for (const RawChan* tree : trees)
        universe.channelKeys.push_back(tree->key);
    universe.channelKeys.insert(universe.channelKeys.end(), 3, arch->key);
    session.tables().universes.append(std::move(universe));
    session.document().OutPutsValidated_ReadyForTransmission = 1;

    if (!placeEffects(session, store, trees, *arch, *parent)) {
        prompts.message("Unable to Add the Demo Effects");
        return false;
    }
    // The level and colour arrays travel in the file: the grid and the outputs read them.
    Renderer renderer(session, store);
    for (std::size_t i = 0; i < session.channels().size(); ++i)
        renderer.renderChannel(session.channels()[i]);
    return saveSequence(session, store, progress) == SaveResult::Saved;
}

} // namespace vxo
