/*
 * Lines a light channel up with the sound device. writeClickTrack makes the click track, and
 * flashSnapshot makes a one-universe snapshot whose chosen slot flashes in step with it.
 * Calibration::start publishes its own timing and the snapshot, opens the outputs and plays the
 * click on the editor's player. setDelayMs and setOffsetMs change the timing live, save writes
 * both into the settings, and stop halts output and restores the player's offset.
 */
#include "desk/Calibration.h"

#include "audio/PcmFile.h"
#include "desk/Application.h"
#include "session/Session.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace vxo {

namespace {

constexpr std::string_view kOutputOn = "Switch OutPut Sequence Off Before Calibrating";
constexpr std::string_view kShowOn = "Unable to Calibrate While a Show Runs";

// Each calibration's snapshot is a layout of its own.
std::atomic<std::uint64_t> g_layouts{0xCA11B000};

} // namespace

// Builds one second of audio, silent except for its first hundredth, and writes it `seconds`
// times. A failed open or write returns false without commit. In the burst, the sign flips every
// kPcmRate/4000 frames, and each frame is written as two little-endian 16-bit samples at byte f*4.
bool writeClickTrack(const std::filesystem::path& file, int seconds) {
    PcmWriter w(file);
    if (!w.open())
        return false;
    std::vector<std::uint8_t> second(kPcmRate * kPcmFrameBytes, 0);
    // 441 frames of a 2 kHz square wave at about half scale.
    for (std::uint32_t f = 0; f < kPcmRate / 100; ++f) {
        const std::int16_t v = (f * 2000 * 2 / kPcmRate) % 2 ? 12000 : -12000;
        for (int c = 0; c < 2; ++c) {
            second[f * 4 + c * 2] = static_cast<std::uint8_t>(v & 0xFF);
            second[f * 4 + c * 2 + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        }
    }
    for (int s = 0; s < seconds; ++s)
        if (!w.writeFrames(second))
            return false;
    return w.commit();
}

// Returns nullptr for an out-of-range universe or slot, and for control or RS485 universes. With
// seconds = 120 there are 4800 cells, and the flash channel is 255 in cells 0–7, 40–47 and so on.
std::shared_ptr<const OutputSnapshot> flashSnapshot(const OutputSnapshot& sequence, std::size_t universeIndex,
                                                    std::size_t slot, int seconds) {
    if (universeIndex >= sequence.universes.size())
        return nullptr;
    const UniversePlan& u = sequence.universes[universeIndex];
    if (u.isControl() || u.protocol == Protocol::RS485 || slot >= u.slots.size())
        return nullptr;
    auto s = std::make_shared<OutputSnapshot>();
    s->universes = {u};
    UniversePlan& plan = s->universes.front();
    plan.showSlots.clear();
    const std::uint32_t cells = static_cast<std::uint32_t>(seconds) * kCalibrationCellsPerSecond;
    auto dark = std::make_shared<ChannelOutput>();
    auto flash = std::make_shared<ChannelOutput>();
    flash->bytes[0].resize(cells, 0);
    for (std::uint32_t c = 0; c < cells; ++c)
        if (c % kCalibrationCellsPerSecond < kCalibrationFlashCells)
            flash->bytes[0][c] = 255;
    s->channels = {dark, flash};
    // Every slot sends the dark channel, the chosen one the flash, each without its curve:
    // the light is to be fully on or off.
    for (auto& src : plan.slots)
        src = SlotSource{0, 0, nullptr};
    plan.slots[slot] = SlotSource{1, 0, nullptr};
    // Each snapshot made gets a fresh layout number.
    s->layout = ++g_layouts;
    s->comPorts = sequence.comPorts;
    s->gridCode = 1;
    s->numberOfTimeCells = cells;
    s->readyForTransmission = true;
    s->lightsOnWhenStopped = false;
    s->nic = sequence.nic;
    return s;
}

Calibration::Calibration(Application& app, AudioEvents& events) : m_app(app), m_events(events) {}

Calibration::~Calibration() { stop(); }

// Any earlier run is stopped first. Refusals come in order: a show runs, output is active, there
// is nothing to flash, or the click track cannot be written. An existing track file is reused.
std::expected<void, std::string> Calibration::start(const OutputSnapshot& sequence, std::size_t universeIndex,
                                                    std::size_t slot) {
    stop();
    Session& session = m_app.session();
    if (session.flags().showMode || m_app.showStation())
        return std::unexpected(std::string(kShowOn));
    OutputEngine& engine = m_app.engine();
    if (engine.outputActive())
        return std::unexpected(std::string(kOutputOn));
    auto snapshot = flashSnapshot(sequence, universeIndex, slot, kCalibrationSeconds);
    if (!snapshot)
        return std::unexpected(std::string("Nothing to Flash on that Channel"));
    const auto track = session.workingFolder() / kCalibrationTrackName;
    if (!std::filesystem::exists(track) && !writeClickTrack(track, kCalibrationSeconds))
        return std::unexpected("Unable to Write " + track.string());

    // The starting delay and sync come from the settings. The current offset is also kept so stop
    // can restore it.
    m_universe = snapshot->universes.front().universe;
    const auto settled = m_app.outputTiming(*snapshot, {});
    m_sync = settled->syncUniverse;
    m_delayMs = static_cast<int>(settled->delayOf(m_universe));
    m_savedOffsetMs = m_offsetMs = m_app.audioOffsetMs();
    // The calibration timing is set before the snapshot is published, and the source identifier is
    // prepared before the engine starts.
    publishTiming();
    m_app.prepareSourceId();
    engine.publish(snapshot);
    m_app.startEngine();
    const auto opened = engine.postAndWait(EngineCode::InitialiseOutputs, 5000);
    // No reply or a non-zero code means the outputs did not open, so Finish is posted to end the
    // attempt.
    if (!opened || *opened != 0) {
        (void)engine.postAndWait(EngineCode::Finish, 5000);
        return std::unexpected(std::string("Unable to Transmit the Sequences - Output are Not Properly Configured"));
    }
    (void)engine.post(EngineCode::ResumeOutput);
    AudioPlayer& player = m_app.songPlayer(m_events);
    player.setSpeed(100);
    player.setAudioOffsetMs(m_offsetMs);
    PlayRequest request;
    request.gridCode = 1;
    request.file = track;
    player.play(request);
    player.waitIdle();
    if (player.state() != AudioPlayer::Playing) {
        (void)engine.postAndWait(EngineCode::Finish, 5000);
        return std::unexpected(std::string("Unable to Play - The Song did not Start"));
    }
    // The run is marked only here, so stop does nothing after a failed start.
    m_running = true;
    return {};
}

// Restores the player's offset to the one read at start or kept by save, then halts and finishes
// output.
void Calibration::stop() {
    if (!m_running)
        return;
    m_running = false;
    if (AudioPlayer* player = m_app.songPlayerIfAny()) {
        player->stop();
        player->waitIdle();
        player->setAudioOffsetMs(m_savedOffsetMs);
    }
    OutputEngine& engine = m_app.engine();
    (void)engine.post(EngineCode::HaltOutput);
    (void)engine.postAndWait(EngineCode::Finish, 5000);
    engine.setTiming(nullptr); // the sequence's output takes the settings' again when it opens
}

// Sent to the engine only while running. start replaces it with the delay from the settings.
void Calibration::setDelayMs(int ms) {
    m_delayMs = std::clamp(ms, 0, static_cast<int>(kMaxUniverseDelayMs));
    if (m_running)
        publishTiming();
}

void Calibration::setOffsetMs(int ms) {
    m_offsetMs = std::clamp(ms, -kMaxAudioOffsetMs, kMaxAudioOffsetMs);
    if (m_running)
        if (AudioPlayer* player = m_app.songPlayerIfAny())
            player->setAudioOffsetMs(m_offsetMs);
}

// A zero universe means start never set one, so no delay is written. The offset goes through
// Application so every player gets it, and m_savedOffsetMs follows so stop keeps it.
void Calibration::save() {
    if (m_universe != 0)
        setUniverseDelay(m_app.settings(), m_universe, static_cast<std::uint32_t>(m_delayMs));
    m_app.setAudioOffsetMs(m_offsetMs);
    m_savedOffsetMs = m_offsetMs;
}

// A new timing holds only the sync universe and this universe's delay. A delay of 0 adds no entry.
void Calibration::publishTiming() {
    auto t = std::make_shared<OutputTiming>();
    t->syncUniverse = m_sync;
    if (m_delayMs > 0)
        t->delayMs[m_universe] = static_cast<std::uint32_t>(m_delayMs);
    m_app.engine().setTiming(std::move(t));
}

} // namespace vxo
