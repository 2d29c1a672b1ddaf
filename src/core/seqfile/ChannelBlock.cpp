#include "seqfile/ChannelBlock.h"

#include "model/MyDocument.h"
#include "seqfile/Blocks.h"
#include "support/Bytes.h"

#include <algorithm>
#include <cstring>

namespace vxo {

namespace {

// Presence flags at 38.., data offsets at 46.. in this order.
enum Array { kEffects, kMembers, kMoveTo, kLineTo, kPenWidths, kLevels, kColors, kArrayCount };

std::uint64_t arrayBytes(Array a, std::uint64_t cells, std::uint64_t points) {
    switch (a) {
    case kEffects:
    case kMembers:
        return cells * 8;
    case kMoveTo:
    case kLineTo:
        return points * 8;
    case kPenWidths:
        return points * 2;
    case kLevels:
    case kColors:
        return cells * 4;
    default:
        return 0;
    }
}

} // namespace

void encodeChannelBlock(const RawChan& c, std::int16_t position, std::vector<std::uint8_t>& out) {
    const std::uint32_t cells = c.cellCount;
    const bool hasPoints = c.preview != nullptr;
    const std::uint16_t points =
        hasPoints ? std::min<std::uint16_t>(c.h_NumPreviewPoints, PreviewStrokes::kMaxPoints) : 0;
    const bool present[kArrayCount] = {true,      c.hasMemberList,   hasPoints,        hasPoints,
                                       hasPoints, !c.levels.empty(), !c.colors.empty()};

    out.assign(kChannelFixedSize, 0);
    std::uint8_t* h = out.data();
    storeLE(h + 0, c.key);
    storeLE(h + 8, c.controller);
    storeLE(h + 10, c.controllerChannel);
    storeLE(h + 12, c.color);
    h[16] = c.h_RGB;
    h[17] = c.pixelPlane;
    h[18] = c.h_MultipleDmxGroup;
    h[19] = c.h_PreviewDisplayNumber;
    h[20] = c.h_SegmentChannel;
    h[21] = c.h_SpecialChannel;
    h[22] = c.h_LightingSegment;
    h[23] = c.h_LightingSegmentActive;
    h[24] = c.h_GRB;
    storeLE(h + 26, position);
    storeLE(h + 28, c.layoutOrder);
    storeLE(h + 30, cells);
    storeLE(h + 34, c.h_NumPreviewPoints);
    storeLE(h + 36, static_cast<std::uint16_t>(c.h_WhichPreviewBitMapFile));

    auto offsetSlot = [&](int i, std::size_t value) {
        storeLE(out.data() + 46 + 4 * i, static_cast<std::uint32_t>(value));
    };
    const std::size_t dataStart = kChannelFixedSize;
    offsetSlot(0, 0);
    out.insert(out.end(), c.name.begin(), c.name.end());
    out.push_back(0);
    offsetSlot(1, out.size() - dataStart);
    out.insert(out.end(), c.h_DimmingCurve.begin(), c.h_DimmingCurve.end());
    out.push_back(0);

    for (int a = 0; a < kArrayCount; ++a) {
        out[38 + a] = present[a] ? 1 : 0;
        if (!present[a])
            continue;
        offsetSlot(2 + a, out.size() - dataStart);
        const std::size_t at = out.size();
        out.resize(at + arrayBytes(static_cast<Array>(a), cells, points), 0);
        std::uint8_t* p = out.data() + at;
        switch (a) {
        case kEffects:
            c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey k) {
                if (cell < cells)
                    storeLE(p + 8 * std::size_t{cell}, k);
            });
            break;
        case kMembers: {
            // The member list is stored as the first cell-count slots.
            const auto& slots = c.members.slots();
            const std::size_t n = std::min<std::size_t>(slots.size(), cells);
            for (std::size_t i = 0; i < n; ++i)
                storeLE(p + 8 * i, slots[i]);
            break;
        }
        case kMoveTo:
        case kLineTo: {
            const auto& pts = a == kMoveTo ? c.preview->h_MoveTo : c.preview->h_LineTo;
            for (std::size_t i = 0; i < points; ++i) {
                storeLE(p + 8 * i, pts[i].x);
                storeLE(p + 8 * i + 4, pts[i].y);
            }
            break;
        }
        case kPenWidths:
            for (std::size_t i = 0; i < points; ++i)
                storeLE(p + 2 * i, c.preview->h_PenWidth[i]);
            break;
        case kLevels:
            storeLEArray(p, std::span<const float>(c.levels).first(std::min<std::size_t>(cells, c.levels.size())));
            break;
        case kColors:
            storeLEArray(p, std::span<const std::uint32_t>(c.colors).first(std::min<std::size_t>(cells, c.colors.size())));
            break;
        default:
            break;
        }
    }
}

RawChan* decodeChannelBlock(std::span<const std::uint8_t> payload, ChannelTable& channels,
                            std::uint32_t& numberOfTimeCells, std::string* limitMessage) {
    if (payload.size() < kChannelFixedSize)
        return nullptr;
    const std::uint8_t* h = payload.data();
    const std::span<const std::uint8_t> data = payload.subspan(kChannelFixedSize);
    const std::uint32_t blockCells = loadLE<std::uint32_t>(h + 30);
    const std::uint16_t pointCount = loadLE<std::uint16_t>(h + 34);
    const std::uint16_t points = std::min<std::uint16_t>(pointCount, PreviewStrokes::kMaxPoints);

    // The channel's arrays are allocated for its cell count, so the count must be backed by
    // the block: its effect keys (always written) take cell count x 8 bytes of the payload.
    if (h[38 + kEffects] == 0 || blockCells > kMaxTimeCells)
        return nullptr;
    // Check every present array against the data area before changing anything.
    std::uint32_t offsets[kArrayCount];
    bool present[kArrayCount];
    for (int a = 0; a < kArrayCount; ++a) {
        present[a] = h[38 + a] != 0;
        offsets[a] = loadLE<std::uint32_t>(h + 46 + 4 * (2 + a));
        if (present[a] &&
            std::uint64_t{offsets[a]} + arrayBytes(static_cast<Array>(a), blockCells, pointCount) >
                data.size())
            return nullptr;
    }
    const TextArea area(data);
    const auto name = area.at(loadLE<std::uint32_t>(h + 46));
    const auto curve = area.at(loadLE<std::uint32_t>(h + 50));
    if (!name || !curve)
        return nullptr;

    if (numberOfTimeCells == 0 || blockCells < numberOfTimeCells)
        numberOfTimeCells = blockCells;

    const std::uint8_t pixelPlane = h[17];
    ChannelSpec spec;
    spec.key = loadLE<std::uint64_t>(h + 0);
    spec.controller = loadLE<std::uint16_t>(h + 8);
    spec.controllerChannel = loadLE<std::uint16_t>(h + 10);
    spec.color = loadLE<std::uint32_t>(h + 12);
    spec.name = *name;
    spec.active = 1;
    spec.rgb = pixelPlane ? 1 : h[16];
    spec.special = h[21];
    spec.lightingSegment = h[22];
    spec.segment = pixelPlane ? 1 : h[20];
    spec.cellCount = blockCells;
    auto added = channels.add(spec, numberOfTimeCells);
    if (!added) {
        if (limitMessage)
            *limitMessage = added.error();
        return nullptr;
    }
    RawChan& c = **added;
    c.pixelPlane = c.h_LightingSegment != 0 ? 0 : pixelPlane;
    c.h_LightingSegmentActive = h[23];
    c.h_GRB = h[24];
    c.h_PixelPlaneSubPixelOrder = loadLE<std::int16_t>(h + 26);
    c.h_PreviewDisplayNumber = h[19];
    c.h_MultipleDmxGroup = h[18];
    c.h_NumPreviewPoints = pointCount;
    c.h_WhichPreviewBitMapFile = static_cast<std::uint8_t>(loadLE<std::uint16_t>(h + 36));
    c.h_DimmingCurve = *curve;

    const std::uint32_t cells = std::min({blockCells, numberOfTimeCells, c.cellCount});
    for (int a = 0; a < kArrayCount; ++a) {
        if (!present[a])
            continue;
        const std::uint8_t* p = data.data() + offsets[a];
        switch (a) {
        case kEffects: {
            std::size_t held = 0;
            for (std::uint32_t i = 0; i < cells; ++i)
                held += loadLE<std::uint64_t>(p + 8 * std::size_t{i}) != 0;
            // Exact room: big sequences hold millions of keys.
            c.ChanEffects.reserve(held);
            for (std::uint32_t i = 0; i < cells; ++i)
                if (const auto k = loadLE<std::uint64_t>(p + 8 * std::size_t{i}); k != 0)
                    c.ChanEffects.set(i, k);
            break;
        }
        case kMembers:
            if (c.hasMemberList)
                for (std::size_t i = 0; i < std::min<std::size_t>(cells, MemberList::kMaxSlots); ++i)
                    c.members.setSlot(i, loadLE<std::uint64_t>(p + 8 * i));
            break;
        case kMoveTo:
        case kLineTo:
            if (c.preview) {
                auto& pts = a == kMoveTo ? c.preview->h_MoveTo : c.preview->h_LineTo;
                for (std::size_t i = 0; i < points; ++i)
                    pts[i] = {loadLE<std::int32_t>(p + 8 * i), loadLE<std::int32_t>(p + 8 * i + 4)};
            }
            break;
        case kPenWidths:
            if (c.preview)
                for (std::size_t i = 0; i < points; ++i)
                    c.preview->h_PenWidth[i] = loadLE<std::uint16_t>(p + 2 * i);
            break;
        case kLevels:
            loadLEArray(std::span(c.levels).first(std::min<std::size_t>(cells, c.levels.size())), p);
            break;
        case kColors:
            loadLEArray(std::span(c.colors).first(std::min<std::size_t>(cells, c.colors.size())), p);
            break;
        default:
            break;
        }
    }
    if (c.h_NumPreviewPoints > PreviewStrokes::kMaxPoints)
        c.h_NumPreviewPoints = PreviewStrokes::kMaxPoints;
    return &c;
}

} // namespace vxo
