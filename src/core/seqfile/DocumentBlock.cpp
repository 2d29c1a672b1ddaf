#include "seqfile/DocumentBlock.h"

#include "model/PlayMark.h"
#include "seqfile/Blocks.h"
#include "support/Bytes.h"

#include <string>

namespace vxo {

namespace {

constexpr std::size_t kTextCount = 14;

// The texts of the document block, in their order in the text area.
template <typename Doc> auto documentTexts(Doc& doc) {
    using S = std::conditional_t<std::is_const_v<Doc>, const std::string, std::string>;
    std::array<S*, kTextCount> texts{&doc.h_WavFN, &doc.RDX_Text, &doc.NIC,
                                     &doc.h_WhichViewableWorkGroupIsActive};
    for (std::size_t i = 0; i < 10; ++i)
        texts[4 + i] = &doc.BitMapForPreviewFileName[i];
    return texts;
}

// One table of offsets drives both directions.
template <typename Doc, typename V> void visitFixed(Doc& d, V&& v) {
    v(0, d.formatVersion);
    v(2, d.renderCacheSyncId);
    v(10, d.h_NumPixelsTimeunit);
    v(14, d.h_NumControllers);
    v(16, d.songLength25ms);
    v(20, d.h_Resolution25MsecUnits);
    v(22, d.h_SizeOfDataArrayForAudioAndOutput);
    v(26, d.h_ChanHeight);
    v(30, d.h_GrayScaleLeftPane);
    v(32, d.NoAudioUsed);
    v(34, d.CursorIsCrossHair);
    v(36, d.LightStatusOnForStopOrPause);
    v(38, d.h_MaxWavAudio);
    v(40, d.PreviewBrightness);
    v(42, d.h_AudioPlayMarkTimeUnitPos);
    v(46, d.h_AudioPlayMarkTimeUnitPosLoopEnd);
    v(50, d.h_BeatTrackGuid);
    v(58, d.OutPutsValidated_ReadyForTransmission);
    v(60, d.h_Hi_Freq);
    v(68, d.h_Hi_Q);
    v(72, d.h_Hi_Gain);
    v(80, d.h_Lo_Freq);
    v(88, d.h_Lo_Q);
    v(92, d.h_Lo_Gain);
    v(100, d.h_BP_Freq);
    v(108, d.h_BP_Q);
    v(112, d.h_BP_Gain);
    v(120, d.h_BP_BandWidth);
    v(130, d.OnStopAudioGoesWhere);
    v(132, d.DelayLoadPlay);
    v(136, d.DelayPlayBegin);
    v(140, d.DefaultRampUpStart);
    v(144, d.DefaultRampUpEnd);
    v(148, d.DefaultRampDnStart);
    v(152, d.DefaultRampDnEnd);
    v(156, d.DefaultLevel);
    v(160, d.MyPreviewScreenSizeTLX);
    v(162, d.MyPreviewScreenSizeTLY);
    v(164, d.MyPreviewScreenSizeBRX);
    v(166, d.MyPreviewScreenSizeBRY);
}

} // namespace

std::vector<std::uint8_t> encodeDocumentBlock(const MyDocument& doc) {
    std::vector<std::uint8_t> out(kDocumentFixedSize, 0);
    visitFixed(doc, [&](std::size_t off, const auto& field) { storeLE(out.data() + off, field); });
    storeLE(out.data() + 128, static_cast<std::uint16_t>(doc.h_VocalOnly)); // kept as a 16-bit switch
    storeLE(out.data() + 42, storedPlayMark(doc));
    std::uint32_t offset = 0;
    std::size_t slot = 0;
    for (const std::string* text : documentTexts(doc)) {
        storeLE(out.data() + 168 + 4 * slot++, offset);
        out.insert(out.end(), text->begin(), text->end());
        out.push_back(0);
        offset += static_cast<std::uint32_t>(text->size() + 1);
    }
    return out;
}

bool decodeDocumentBlock(std::span<const std::uint8_t> payload, MyDocument& doc) {
    if (payload.size() < kDocumentFixedSize)
        return false;
    visitFixed(doc, [&](std::size_t off, auto& field) {
        field = loadLE<std::remove_reference_t<decltype(field)>>(payload.data() + off);
    });
    if (doc.h_SizeOfDataArrayForAudioAndOutput > kMaxTimeCells)
        return false; // a master channel made for it would not fit in memory
    doc.h_VocalOnly = loadLE<std::uint16_t>(payload.data() + 128);
    if (doc.h_AudioPlayMarkTimeUnitPos == kPlayMarkOnFirstCell)
        doc.h_AudioPlayMarkTimeUnitPos = 0; // never written: the file's form has no first-cell mark
    const TextArea area(payload.subspan(kDocumentFixedSize));
    std::size_t slot = 0;
    for (std::string* text : documentTexts(doc)) {
        const auto t = area.at(loadLE<std::uint32_t>(payload.data() + 168 + 4 * slot++));
        if (!t)
            return false;
        *text = *t;
    }
    doc.songPresent = !doc.h_WavFN.empty();
    return true;
}

} // namespace vxo
