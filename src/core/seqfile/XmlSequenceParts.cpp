#include "seqfile/XmlSequenceParts.h"

#include "kit/XmlReader.h"
#include "model/ChannelTable.h"
#include "model/MyDocument.h"
#include "seqfile/XmlSequence.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Bytes.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace vxo {

namespace xmlvalue {

namespace {

// Digits after optional blanks and a '+'; out-of-range values saturate, no digits give 0.
template <typename T> T digits(std::string_view s) {
    s = skipXmlBlanks(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    T v{};
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range)
        return !s.empty() && s.front() == '-' ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return ec == std::errc() ? v : T{};
}

} // namespace

std::uint32_t asUnsigned(std::string_view s) {
    return digits<std::uint32_t>(s);
}

std::int32_t asInteger(std::string_view s) {
    return digits<std::int32_t>(s);
}

GuidKey asKey(std::string_view s) {
    return digits<GuidKey>(s);
}

double asReal(std::string_view s) {
    s = skipXmlBlanks(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

} // namespace xmlvalue

namespace {

using namespace xmlvalue;

// Kind and flag fields are 8 bits wide here: a larger value must not wrap round to 0.
std::uint8_t narrowFlag(std::uint32_t v) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(v & 0xFFFF, 255));
}

float toFloat(double v) {
    constexpr double top = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -top, top));
}

std::int32_t truncatedInteger(double v) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

std::pair<std::string_view, std::string_view> splitAt(std::string_view s, char sep) {
    const std::size_t at = s.find(sep);
    if (at == std::string_view::npos)
        return {s, {}};
    return {s.substr(0, at), s.substr(at + 1)};
}

// An element's children, read as the numbers and texts of the sequence.
class Element : public XmlElement {
public:
    using XmlElement::XmlElement;

    template <typename T> bool readUnsigned(std::string_view name, T& out) {
        const auto t = text(name);
        if (t)
            out = static_cast<T>(asUnsigned(*t));
        return t.has_value();
    }
    template <typename T> void readInteger(std::string_view name, T& out) {
        if (const auto t = text(name))
            out = static_cast<T>(asInteger(*t));
    }
    void readKey(std::string_view name, GuidKey& out) {
        if (const auto t = text(name))
            out = asKey(*t);
    }
    void readReal(std::string_view name, double& out) {
        if (const auto t = text(name))
            out = asReal(*t);
    }
    void readReal(std::string_view name, float& out) {
        if (const auto t = text(name))
            out = toFloat(asReal(*t));
    }
    std::uint32_t unsignedOr(std::string_view name, std::uint32_t fallback) {
        const auto t = text(name);
        return t ? asUnsigned(*t) : fallback;
    }
};

// "index-x,y|index-x,y|...": points at indices below the count.
void readPoints(std::string_view text, std::span<PreviewPoint> points, std::size_t count) {
    while (!text.empty()) {
        const auto [entry, rest] = splitAt(text, '|');
        text = rest;
        const auto [index, xy] = splitAt(entry, '-');
        if (xy.empty())
            continue;
        const auto [x, y] = splitAt(xy, ',');
        const std::uint32_t i = asUnsigned(index);
        if (i < count)
            points[i] = {asInteger(x), asInteger(y)};
    }
}

// "index-width|index-width|...".
void readPenWidths(std::string_view text, std::span<std::uint16_t> widths, std::size_t count) {
    while (!text.empty()) {
        const auto [entry, rest] = splitAt(text, '|');
        text = rest;
        const auto [index, width] = splitAt(entry, '-');
        const std::uint32_t i = asUnsigned(index);
        if (!width.empty() && i < count)
            widths[i] = static_cast<std::uint16_t>(asUnsigned(width));
    }
}

void readChannelEffects(XmlReader& xml, const std::string& base, std::uint32_t count, RawChan& c,
                        std::uint32_t numberOfTimeCells, UserPrompts& prompts) {
    const std::string list = base + "/ChanEffects";
    const std::size_t present = xml.select(list) ? xml.childCount() : 0;
    for (std::uint32_t j = 1; j <= count; ++j) {
        const auto text = xml.textAt(indexedPath(list, "Effect_GUID", j));
        if (!text) {
            prompts.message(kMissingChannelEffect);
            if (j > present)
                break; // the rest are missing too: one message says it
            continue;
        }
        const auto [cellText, keyText] = splitAt(*text, ',');
        const std::uint32_t cell = asUnsigned(cellText);
        // The channel's own cell count bounds the cell too: its arrays may be shorter than the
        // sequence's when the file disagrees with itself.
        if (cell < numberOfTimeCells && cell < c.ChanEffects.size())
            c.ChanEffects.set(cell, asKey(keyText));
    }
}

void readMembers(XmlReader& xml, const std::string& base, RawChan& c, std::uint32_t numberOfTimeCells,
                 UserPrompts& prompts) {
    const std::string list = base + "/ChanSegArray";
    if (!xml.select(list))
        return;
    const std::size_t count = xml.childCount();
    for (std::size_t j = 1; j <= count; ++j) {
        const auto text = xml.textAt(indexedPath(list, "SegArray_GUID", j));
        if (!text) {
            prompts.message(kMissingSegArrayGuid);
            continue;
        }
        const auto [slotText, keyText] = splitAt(*text, ',');
        const std::uint32_t slot = asUnsigned(slotText);
        if (slot < numberOfTimeCells && slot < MemberList::kMaxSlots)
            c.members.setSlot(slot, asKey(keyText));
    }
}

void readPreview(Element& f, RawChan& c) {
    if (!c.preview)
        return;
    if (const auto t = f.text("h_NumPreviewPoints"))
        c.h_NumPreviewPoints =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(asUnsigned(*t), PreviewStrokes::kMaxPoints));
    if (c.h_NumPreviewPoints == 0)
        return;
    if (c.h_WhichPreviewBitMapFile == 100)
        c.h_WhichPreviewBitMapFile = 0;
    const std::size_t n = c.h_NumPreviewPoints;
    if (const auto t = f.text("h_MoveTo"))
        readPoints(*t, c.preview->h_MoveTo, n);
    if (const auto t = f.text("h_LineTo"))
        readPoints(*t, c.preview->h_LineTo, n);
    if (const auto t = f.text("h_PenWidth"))
        readPenWidths(*t, c.preview->h_PenWidth, n);
}

std::string tooManyCells(const std::string& name, std::uint32_t cells, std::uint32_t limit) {
    char text[160];
    std::snprintf(text, sizeof text, "Unable to Open Sequence - Channel \"%.60s\" has %u Cells, more than %u",
                  name.c_str(), cells, limit);
    return text;
}

} // namespace

void readDocData(XmlReader& xml, MyDocument& doc) {
    Element d(xml, "/VXOdata/DocData");
    d.readUnsigned("h_NumPixelsTimeunit", doc.h_NumPixelsTimeunit);
    d.readUnsigned("h_NumControllers", doc.h_NumControllers);
    d.readInteger("h_GrayScaleLeftPane", doc.h_GrayScaleLeftPane);
    d.readUnsigned("h_SizeOfDataArrayForAudioAndOutput", doc.h_SizeOfDataArrayForAudioAndOutput);
    d.readUnsigned("h_Resolution25MsecUnits", doc.h_Resolution25MsecUnits);
    d.readUnsigned("NoAudioUsed", doc.NoAudioUsed);
    d.readUnsigned("CursorIsCrossHair", doc.CursorIsCrossHair);
    d.readUnsigned("LightStatusOnForStopOrPause", doc.LightStatusOnForStopOrPause);
    d.readUnsigned("h_ChanHeight", doc.h_ChanHeight);
    d.readUnsigned("h_AudioPlayMarkTimeUnitPos", doc.h_AudioPlayMarkTimeUnitPos);
    d.readUnsigned("h_AudioPlayMarkTimeUnitPosLoopEnd", doc.h_AudioPlayMarkTimeUnitPosLoopEnd);
    d.readUnsigned("OutPutsValidated_ReadyForTransmission", doc.OutPutsValidated_ReadyForTransmission);
    d.readKey("h_BeatTrackGuid", doc.h_BeatTrackGuid);
    d.readInteger("h_MaxWavAudio", doc.h_MaxWavAudio);
    d.readInteger("PreviewBrightness", doc.PreviewBrightness);
    d.readInteger("MyPreviewScreenSizeTLX", doc.MyPreviewScreenSizeTLX);
    d.readInteger("MyPreviewScreenSizeTLY", doc.MyPreviewScreenSizeTLY);
    d.readInteger("MyPreviewScreenSizeBRX", doc.MyPreviewScreenSizeBRX);
    d.readInteger("MyPreviewScreenSizeBRY", doc.MyPreviewScreenSizeBRY);
    d.readReal("h_Hi_Freq", doc.h_Hi_Freq);
    d.readReal("h_Hi_Gain", doc.h_Hi_Gain);
    d.readReal("h_Lo_Freq", doc.h_Lo_Freq);
    d.readReal("h_Lo_Gain", doc.h_Lo_Gain);
    d.readReal("h_BP_Freq", doc.h_BP_Freq);
    d.readReal("h_BP_BandWidth", doc.h_BP_BandWidth);
    d.readInteger("h_Hi_Q", doc.h_Hi_Q);
    d.readInteger("h_Lo_Q", doc.h_Lo_Q);
    d.readInteger("h_BP_Gain", doc.h_BP_Gain); // only the integer part was ever written
    d.readInteger("h_VocalOnly", doc.h_VocalOnly);
    if (const auto t = d.text("h_BP_Q"))
        doc.h_BP_Q = truncatedInteger(asReal(*t));
    d.readInteger("OnStopAudioGoesWhere", doc.OnStopAudioGoesWhere);
    d.readUnsigned("DelayLoadPlay", doc.DelayLoadPlay);
    d.readUnsigned("DelayPlayBegin", doc.DelayPlayBegin);
    d.readReal("DefaultRampUpStart", doc.DefaultRampUpStart);
    d.readReal("DefaultRampUpEnd", doc.DefaultRampUpEnd);
    d.readReal("DefaultRampDnStart", doc.DefaultRampDnStart);
    d.readReal("DefaultRampDnEnd", doc.DefaultRampDnEnd);
    d.readReal("DefaultLevel", doc.DefaultLevel);
    d.readText("h_WavFN", doc.h_WavFN);
    d.readText("RDX_Text", doc.RDX_Text);
    d.readText("NIC", doc.NIC);
    // The unnumbered name is the older spelling of image 0.
    d.readText("BitMapForPreviewFileName", doc.BitMapForPreviewFileName[0]);
    for (std::size_t i = 0; i < doc.BitMapForPreviewFileName.size(); ++i)
        d.readText("BitMapForPreviewFileName" + std::to_string(i), doc.BitMapForPreviewFileName[i]);
    d.readText("h_WhichViewableWorkGroupIsActive", doc.h_WhichViewableWorkGroupIsActive);
    doc.songPresent = !doc.h_WavFN.empty();
}

std::optional<std::string> readRawChannels(XmlReader& xml, Session& session, std::uint32_t maxCells) {
    MyDocument& doc = session.document();
    ChannelTable& channels = session.channels();
    UserPrompts& prompts = session.prompts();
    for (std::size_t i = 1;; ++i) {
        const std::string base = indexedPath("/VXOdata/RawChannels", "RawChan", i);
        if (!xml.select(base))
            return std::nullopt;
        Element f(xml, base);
        ChannelSpec spec;
        f.readKey("GUID", spec.key);
        f.readText("Name", spec.name);
        spec.controller = static_cast<std::uint16_t>(f.unsignedOr("Controller", 0));
        spec.controllerChannel = static_cast<std::uint16_t>(f.unsignedOr("ControllerChannel", 0));
        f.readUnsigned("Color", spec.color);
        spec.rgb = narrowFlag(f.unsignedOr("h_RGB", 0));
        spec.special = narrowFlag(f.unsignedOr("h_SpecialChannel", 0));
        spec.lightingSegment = narrowFlag(f.unsignedOr("h_LightingSegment", 0));
        spec.segment = narrowFlag(f.unsignedOr("h_SegmentChannel", 0));
        const bool pixelPlane = f.unsignedOr("h_NumPPChannels", 0) != 0;
        if (pixelPlane) {
            spec.segment = 1;
            spec.rgb = 1;
        }
        spec.cellCount = f.unsignedOr("SizeofArrays", 0);
        std::uint32_t& cells = doc.h_SizeOfDataArrayForAudioAndOutput;
        if (spec.cellCount != 0 && (cells == 0 || spec.cellCount < cells))
            cells = spec.cellCount;
        const std::uint32_t allocated = spec.cellCount != 0 ? spec.cellCount : cells;
        if (allocated > maxCells)
            return tooManyCells(spec.name, allocated, maxCells);

        auto added = channels.add(spec, cells);
        if (!added) {
            prompts.message(added.error());
            return std::nullopt; // the table is full: every further channel would say the same
        }
        RawChan& c = **added;
        c.pixelPlane = pixelPlane && c.h_LightingSegment == 0 ? 1 : 0;
        f.readKey("h_PPGuid", c.h_PPGuid);
        f.readKey("h_SegGuid", c.h_SegGuid);
        if (const auto t = f.text("h_LightingSegmentActive"))
            c.h_LightingSegmentActive = narrowFlag(static_cast<std::uint32_t>(std::max(asInteger(*t), 0)));
        if (const auto t = f.text("h_GRB"))
            c.h_GRB = narrowFlag(static_cast<std::uint32_t>(std::max(asInteger(*t), 0)));
        f.readInteger("h_PixelPlaneSubPixelOrder", c.h_PixelPlaneSubPixelOrder);
        f.readUnsigned("h_PreviewDisplayNumber", c.h_PreviewDisplayNumber);
        f.readUnsigned("h_MultipleDmxGroup", c.h_MultipleDmxGroup);
        f.readText("h_DimmingCurve", c.h_DimmingCurve);
        if (const auto t = f.text("h_WhichPreviewBitMapFile"))
            c.h_WhichPreviewBitMapFile = narrowFlag(asUnsigned(*t));

        if (const std::uint32_t effects = f.unsignedOr("NumberOfEffects", 0); effects != 0)
            readChannelEffects(xml, base, effects, c, cells, prompts);
        readPreview(f, c);
        if (c.hasMemberList)
            readMembers(xml, base, c, cells, prompts);
    }
}

namespace {

// Old files kept a pixel plane's pixels as channels pointing at it; today the plane lists them
// as members like a segment, and its ordinary effects are copied onto each of them.
void convertOldPixelPlanes(Session& session, EffectStore& store) {
    ChannelTable& channels = session.channels();
    std::int16_t subPixel = 1;
    std::vector<CellKeys::Entry> starts;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& plane = channels[i];
        if (!plane.pixelPlane || plane.h_SegmentChannel == 0 || plane.h_LightingSegment != 0)
            continue;
        plane.h_RGB = 1;
        plane.h_SegmentChannel = 1;
        plane.ensureColorArray();
        for (std::size_t j = 0; plane.key != 0 && j < channels.size(); ++j) {
            RawChan& pixel = channels[j];
            if (j == i || pixel.h_PPGuid != plane.key)
                continue;
            if (plane.hasMemberList)
                plane.members.add(pixel.key);
            pixel.h_PixelPlaneSubPixelOrder = subPixel++;
            pixel.h_PPGuid = 0;
        }

        starts.clear();
        plane.ChanEffects.forEach([&](std::uint32_t cell, GuidKey k) { starts.push_back({cell, k}); });
        for (const CellKeys::Entry& start : starts) {
            EffectData effect;
            const int r = store.readEffect(start.key, effect);
            if (r == kStoreNotFound) {
                plane.ChanEffects.set(start.cell, 0);
                continue;
            }
            // A pixel-plane effect stays on the plane: its pixels are drawn from its effect file
            // when the plane is rendered.
            if (r != kStoreOk || effect.E_Cmd == kPixelPlane || !plane.hasMemberList)
                continue;
            for (GuidKey memberKey : plane.members.slots()) {
                RawChan* member = memberKey != 0 ? channels.findByKey(memberKey) : nullptr;
                if (!member || member == &plane || !member->active)
                    continue;
                EffectData copy = effect;
                copy.E_Guid = session.newKey();
                if (store.addNewEffect(copy, session.keys()) == kStoreOk)
                    member->ChanEffects.set(start.cell, copy.E_Guid);
            }
        }
    }
}

} // namespace

void finishChannels(Session& session, EffectStore& store, bool oldPixelPlanes) {
    ChannelTable& channels = session.channels();
    const std::size_t before = channels.size();
    channels.reserveKeys(session.keys());
    channels.ensureMasterLighting(session.keys(), session.document().numberOfTimeCells());
    if (channels.size() != before)
        session.flags().modified = true;

    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& c = channels[i];
        if (c.h_SegGuid == 0)
            continue;
        RawChan* parent = channels.findByKey(c.h_SegGuid);
        if (parent && parent != &c && parent->hasMemberList)
            parent->members.add(c.key);
        c.h_SegGuid = 0;
    }
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i].displayOrder = static_cast<std::uint32_t>(i);
    if (oldPixelPlanes)
        convertOldPixelPlanes(session, store);
}

std::vector<bool> readRenderCache(const std::filesystem::path& file, GuidKey syncId, ChannelTable& channels,
                                  UserPrompts& prompts) {
    std::vector<bool> fromCache(channels.size(), false);
    if (syncId == 0)
        return fromCache;
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    if (ec)
        return fromCache;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!f)
        return fromCache;
    std::array<char, 50> header{};
    if (std::fread(header.data(), 1, header.size(), f.get()) != header.size())
        return fromCache;
    if (header[0] != 'M' && header[1] != 'H')
        return fromCache;
    if (asKey(std::string_view(header.data() + 2, header.size() - 2)) != syncId)
        return fromCache;

    std::unordered_map<GuidKey, std::size_t> index;
    for (std::size_t i = 0; i < channels.size(); ++i)
        index.emplace(channels[i].key, i);

    std::uint64_t pos = header.size();
    std::vector<std::uint8_t> levelBytes;
    std::vector<std::uint8_t> colourBytes;
    // Reads n values of 4 bytes from the file position into the buffer.
    auto readValues = [&](std::uint64_t at, std::size_t n, std::vector<std::uint8_t>& into) {
        into.resize(n * 4);
        return ::fseeko(f.get(), static_cast<off_t>(at), SEEK_SET) == 0 &&
               std::fread(into.data(), 1, into.size(), f.get()) == into.size();
    };
    while (::fseeko(f.get(), static_cast<off_t>(pos), SEEK_SET) == 0) {
        std::array<std::uint8_t, 24> record{};
        const std::size_t got = std::fread(record.data(), 1, record.size(), f.get());
        if (got < 2 || record[0] != 'Z' || record[1] != 'Q')
            break;
        if (got < record.size()) {
            prompts.message(kRenderCacheCutShort);
            break;
        }
        const auto found = index.find(loadLE<GuidKey>(record.data() + 8));
        if (found == index.end())
            break; // a channel this sequence does not have: the rest is not for it
        const std::uint64_t levels = loadLE<std::uint32_t>(record.data() + 16);
        const std::uint64_t colours = loadLE<std::uint32_t>(record.data() + 20);
        const std::uint64_t start = pos + record.size();
        const std::uint64_t end = start + 4 * (levels + colours);
        RawChan& c = channels[found->second];
        // Only as many values as the channel has cells; the rest of a longer record is skipped.
        const auto nLevels =
            static_cast<std::size_t>(std::min<std::uint64_t>({levels, c.levels.size(), c.cellCount}));
        const auto nColours =
            static_cast<std::size_t>(std::min<std::uint64_t>({colours, c.colors.size(), c.cellCount}));
        // Both arrays are read before either is changed, so a cut record leaves the channel alone.
        if (end > size || !readValues(start, nLevels, levelBytes) ||
            !readValues(start + 4 * levels, nColours, colourBytes)) {
            prompts.message(kRenderCacheCutShort);
            break;
        }
        for (std::size_t k = 0; k < nLevels; ++k) {
            const float v = loadLE<float>(levelBytes.data() + 4 * k);
            c.levels[k] = std::isfinite(v) ? v : 0.0f;
        }
        for (std::size_t k = 0; k < nColours; ++k)
            c.colors[k] = loadLE<std::uint32_t>(colourBytes.data() + 4 * k);
        fromCache[found->second] = true;
        pos = end;
    }
    return fromCache;
}

} // namespace vxo
