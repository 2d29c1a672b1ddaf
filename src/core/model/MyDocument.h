#pragma once

#include "model/GuidKey.h"

#include <array>
#include <cstdint>
#include <string>

namespace vxo {

// The most cells a sequence can have: the longest song a PCM file holds (2^32 - 1 frames) in
// 25 ms cells. Readers refuse larger counts instead of allocating for them.
inline constexpr std::uint32_t kMaxTimeCells = static_cast<std::uint32_t>(0xFFFFFFFFull * 40 / 44100) + 1;

// The settings of the one open sequence. Per-sequence configuration travels in here and is
// saved with the sequence.
struct MyDocument {
    std::uint32_t songLength25ms = 19200; // song length in 25 ms units
    std::uint16_t h_Resolution25MsecUnits = 2;
    std::uint32_t h_SizeOfDataArrayForAudioAndOutput = 0; // NumberOfTimeCells
    std::uint32_t h_NumPixelsTimeunit = 20;
    std::int16_t h_NumControllers = 0;
    GuidKey h_BeatTrackGuid = 0;
    std::int16_t h_MaxWavAudio = 0;
    std::string h_WavFN;
    bool songPresent = false;
    std::string RDX_Text;
    std::string NIC;
    std::string sequencePath;
    bool sequenceLoaded = false;
    double h_Hi_Freq = 8000.0;
    std::int32_t h_Hi_Q = 5;
    double h_Hi_Gain = 1.0;
    double h_Lo_Freq = 800.0;
    std::int32_t h_Lo_Q = 5;
    double h_Lo_Gain = 1.0;
    double h_BP_Freq = 5000.0;
    std::int32_t h_BP_Q = 5;
    double h_BP_Gain = 1.0;
    double h_BP_BandWidth = 1000.0;
    std::int32_t h_VocalOnly = 0;
    std::int32_t Version = 0;
    float DefaultRampUpStart = 0.0f;
    float DefaultRampUpEnd = 100.0f;
    float DefaultRampDnStart = 100.0f;
    float DefaultRampDnEnd = 0.0f;
    float DefaultLevel = 100.0f;
    std::string h_WhichViewableWorkGroupIsActive;
    std::uint32_t h_AudioPlayMarkTimeUnitPos = 0;
    std::uint32_t h_AudioPlayMarkTimeUnitPosLoopEnd = 0;
    std::int16_t h_GrayScaleLeftPane = 255;
    std::int32_t filterMode = 0; // 0 none, 1 low-pass, 2 high-pass, 3 band-pass; not saved

    // Settings of other windows that travel with the sequence file.
    std::uint16_t formatVersion = 5;
    std::uint64_t renderCacheSyncId = 0;
    std::uint32_t h_ChanHeight = 40;
    std::uint16_t NoAudioUsed = 0; // the song is a silent track
    std::uint16_t CursorIsCrossHair = 0;
    std::uint16_t LightStatusOnForStopOrPause = 0;
    std::uint16_t PreviewBrightness = 0;
    std::uint16_t OutPutsValidated_ReadyForTransmission = 0;
    std::uint16_t OnStopAudioGoesWhere = 0;
    std::uint32_t DelayLoadPlay = 0;
    std::uint32_t DelayPlayBegin = 0;
    std::uint16_t MyPreviewScreenSizeTLX = 0;
    std::uint16_t MyPreviewScreenSizeTLY = 0;
    std::uint16_t MyPreviewScreenSizeBRX = 0;
    std::uint16_t MyPreviewScreenSizeBRY = 0;
    std::array<std::string, 10> BitMapForPreviewFileName; // preview image files 0..9

    void reset() { *this = MyDocument{}; }

    // Cell length in 25 ms units: 1, 2 or 4; anything else read from a file counts as 4.
    std::uint16_t resolution() const { return normalisedResolution(h_Resolution25MsecUnits); }
    std::uint32_t milliSecPerTimeUnit() const { return 25u * resolution(); }
    std::uint32_t numberOfTimeCells() const { return h_SizeOfDataArrayForAudioAndOutput; }

    // A song of the given length (25 ms units) is attached: the cell count is set the first time.
    void attachSongLength(std::uint32_t length25ms);

    static std::uint16_t normalisedResolution(std::uint16_t units) {
        return units == 1 || units == 2 || units == 4 ? units : 4;
    }
    // Song length in 25 ms units of a 44.1 kHz song of this many frames.
    static std::uint32_t songLengthOfFrames(std::uint64_t frames) {
        return static_cast<std::uint32_t>(frames * 40 / 44100 + 1);
    }
};

// Process-wide flags every command consults.
struct ProcessFlags {
    bool modified = false;
    bool loading = false;
    bool saving = false;
    bool showMode = false;
    // Channels were removed or converted to RGB since the program started: saved universe
    // channel lists no longer match and are written empty.
    bool channelsChanged = false;
    // A channel deletion was confirmed in the channel manager (saved or not): the grid shows
    // no rows until the program closes, which it must do (after saving) to restructure.
    bool channelsRemoved = false;
};

} // namespace vxo
