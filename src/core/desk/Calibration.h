#pragma once

#include "audio/AudioPlayer.h"
#include "output/OutputSnapshot.h"
#include "output/OutputTiming.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vxo {

class Application;

// The calibration runs on 25-ms cells: a click at the start of every second, the light on for
// the first 200 ms of it.
inline constexpr int kCalibrationSeconds = 120;
inline constexpr std::uint32_t kCalibrationCellsPerSecond = 40;
inline constexpr std::uint32_t kCalibrationFlashCells = 8;
inline constexpr const char* kCalibrationTrackName = "VXO_Calibrate.PCM";

// The click track: a 10-ms 2 kHz burst at the start of each second, silence between.
bool writeClickTrack(const std::filesystem::path& file, int seconds);

// One universe of the sequence's snapshot with every slot dark but one, which is full on for
// the first cells of each second (on 25-ms cells); nullptr when the universe or slot is not
// there or sends nothing.
std::shared_ptr<const OutputSnapshot> flashSnapshot(const OutputSnapshot& sequence, std::size_t universeIndex,
                                                    std::size_t slot, int seconds);

// Lines light and sound up: the click plays on the sound device while the chosen channel
// flashes in step through the output engine; the universe's delay and the device's audio
// offset move live; save keeps them in the settings. Not while a show runs or output is on.
class Calibration {
public:
    Calibration(Application& app, AudioEvents& events);
    ~Calibration(); // stops

    // Starts the click and the flashing; the reason when it cannot.
    std::expected<void, std::string> start(const OutputSnapshot& sequence, std::size_t universeIndex,
                                           std::size_t slot);
    void stop();
    bool running() const { return m_running; }

    void setDelayMs(int ms);
    void setOffsetMs(int ms);
    int delayMs() const { return m_delayMs; }
    int offsetMs() const { return m_offsetMs; }
    // The delay of the universe and the offset of the sound device into the settings.
    void save();

private:
    void publishTiming();

    Application& m_app;
    AudioEvents& m_events;
    std::uint32_t m_universe = 0;
    std::uint16_t m_sync = 0;
    int m_delayMs = 0;
    int m_offsetMs = 0;
    int m_savedOffsetMs = 0;
    bool m_running = false;
};

} // namespace vxo
