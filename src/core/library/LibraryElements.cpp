/*
 * Writes the session's data as library elements through a LibraryWriter. For a layout,
 * layoutChannels picks the channels; each one is written with its preview strokes and member
 * slots, followed by the view groups and the face tables. An effect group takes two steps:
 * collectEffectGroup reads the store records of effects starting inside a box into
 * EffectGroupData, and writeEffectGroupElement writes that data out. summariseBox counts the same
 * starts without reading the store, for the add window.
 */
#include "library/LibraryElements.h"

#include "library/LibraryFile.h"
#include "model/FaceTables.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vxo {

std::vector<const RawChan*> layoutChannels(const Session& session) {
    std::vector<const RawChan*> out;
    const ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = channels[i];
        if (c.active && c.h_LightingSegment == 0 && c.h_SpecialChannel != 1)
            out.push_back(&c);
    }
    return out;
}

namespace {

std::size_t pointCount(const RawChan& c) {
    // The count is capped at kMaxPoints so the loops below stay inside the preview arrays; a
    // channel without preview data writes 0 and no point lists.
    return c.preview ? std::min<std::size_t>(c.h_NumPreviewPoints, PreviewStrokes::kMaxPoints) : 0;
}

void writeRawChan(LibraryWriter& w, const RawChan& c) {
    w.open("RawChan");
    w.text("Name", c.name);
    w.text("h_DimmingCurve", c.h_DimmingCurve);
    w.number("Controller", c.controller);
    w.number("ControllerChannel", c.controllerChannel);
    w.number("Color", c.color);
    w.number("h_RGB", c.h_RGB);
    w.text("h_DimmingCurve", c.h_DimmingCurve);
    // Records only whether the channel has a pixel plane, as 0 or 1.
    w.number("h_NumPPChannels", c.pixelPlane != 0 ? 1 : 0);
    w.key("ChannelGuid", c.key);
    w.number("h_SegmentChannel", c.h_SegmentChannel);
    w.number("h_SpecialChannel", c.h_SpecialChannel);
    w.number("DisplayOrder", c.layoutOrder);
    w.number("h_WhichPreviewBitMapFile", c.h_WhichPreviewBitMapFile);
    const std::size_t points = pointCount(c);
    w.number("h_NumPreviewPoints", static_cast<std::uint32_t>(points));
    if (points != 0) {
        // Each point is "index-x,y|": points (3,4) and (5,6) give "0-3,4|1-5,6|". The same lambda
        // serves both MoveTo and LineTo.
        auto pointList = [&](const auto& arr) {
            std::string s;
            char item[64];
            for (std::size_t i = 0; i < points; ++i) {
                std::snprintf(item, sizeof item, "%zu-%d,%d|", i, arr[i].x, arr[i].y);
                s += item;
            }
            return s;
        };
        w.text("h_MoveTo", pointList(c.preview->h_MoveTo));
        w.text("h_LineTo", pointList(c.preview->h_LineTo));
        std::string widths;
        char item[48];
        for (std::size_t i = 0; i < points; ++i) {
            // Widths are "index-width|", and the value is widened to unsigned to match %u.
            std::snprintf(item, sizeof item, "%zu-%u|", i, unsigned{c.preview->h_PenWidth[i]});
            widths += item;
        }
        w.text("h_PenWidth", widths);
    }
    if (c.hasMemberList) {
        w.open("ChanSegArray");
        const auto& slots = c.members.slots();
        char item[48];
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Empty slots are skipped, but each entry keeps its slot index: slot 3 holding key 77
            // is written as "3,77", so positions survive the gaps.
            if (slots[i] == 0)
                continue;
            std::snprintf(item, sizeof item, "%zu,%llu", i, static_cast<unsigned long long>(slots[i]));
            w.text("SegArray_GUID", item);
        }
        w.close("ChanSegArray");
    }
    w.close("RawChan");
}

void writeGroups(LibraryWriter& w, const Session& session) {
    w.open("ViewAbleGroups");
    for (const ViewGroup& g : session.tables().groups) {
        w.open("ViewGroup");
        w.text("GName", g.name);
        w.open("VGChanNames");
        // Members are written by name, not key; keys that no longer find an active channel are
        // left out.
        for (GuidKey k : g.channels()) {
            const RawChan* c = session.channels().findByKey(k);
            if (c && c->active)
                w.text("VGCName", c->name);
        }
        w.close("VGChanNames");
        w.close("ViewGroup");
    }
    w.close("ViewAbleGroups");
}

void writeFaces(LibraryWriter& w, const Session& session) {
    const SequenceTables& t = session.tables();
    w.open("MouthPositions");
    for (std::size_t f = 0; f < kFaces; ++f) {
        const auto& p = t.mouthPositions.cells[f];
        char s[96];
        // One line per face: its index, then cells 0–5, then cells 6–9, e.g. "0, 1 2 3 4 5 6, 7 8
        // 9 10".
        std::snprintf(s, sizeof s, "%zu, %u %u %u %u %u %u, %u %u %u %u", f, p[0], p[1], p[2], p[3], p[4],
                      p[5], p[6], p[7], p[8], p[9]);
        w.text("Face", s);
    }
    w.close("MouthPositions");
    w.open("MouthChannels");
    for (const FaceChannels& face : t.mouthChannels) {
        w.open("MouthFace");
        w.number("WActive", face.WActive);
        w.number("MActive", face.MActive);
        w.key("h_WordG", face.h_WordG);
        w.key("h_MouthG", face.h_MouthG);
        for (const MouthPositionChannels& pos : face.positions) {
            w.open("MouthFaceVisemes");
            w.number("h_MouthVactive", pos.h_MouthVactive);
            w.number("h_MouthPositionHasChannelsAssigned", pos.h_MouthPositionHasChannelsAssigned());
            w.open("h_MouthChannelBlocks");
            std::string block;
            std::size_t inBlock = 0;
            for (GuidKey k : pos.channels()) {
                // A zero key ends the list, so no key after the first 0 is written.
                if (k == 0)
                    break;
                block += std::to_string(k);
                block += ',';
                // Keys go out in blocks of ten, each followed by a comma: 23 keys give blocks of
                // 10, 10 and 3.
                if (++inBlock == 10) {
                    w.text("h_MouthChanBlock", block);
                    block.clear();
                    inBlock = 0;
                }
            }
            // The last partial block is written here; a position with no keys gets only the empty
            // h_MouthChannelBlocks container.
            if (inBlock != 0)
                w.text("h_MouthChanBlock", block);
            w.close("h_MouthChannelBlocks");
            w.close("MouthFaceVisemes");
        }
        w.close("MouthFace");
    }
    w.close("MouthChannels");
}

} // namespace

void writeLayoutElement(LibraryWriter& w, const Session& session, std::string_view description, GuidKey key,
                        Progress& progress) {
    const std::vector<const RawChan*> channels = layoutChannels(session);
    std::size_t rgb = 0;
    std::size_t pixelPlanes = 0;
    w.open("LayoutElement");
    w.open("ChanData");
    // Progress advances once per channel written.
    progress.begin("Channel Count", channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        writeRawChan(w, *channels[i]);
        rgb += channels[i]->h_RGB != 0;
        pixelPlanes += channels[i]->pixelPlane != 0;
        progress.step(i + 1);
    }
    progress.end();
    w.close("ChanData");
    char counts[160];
    // The counts follow a '~', which the browser shows as a line break. The whole description then
    // goes through LibraryWriter::text, which blanks &, <, > and ".
    std::snprintf(counts, sizeof counts,
                  "~Channel Count = %zu of which %zu RGB, %zu PixelPlane, %d PP Channels", channels.size(),
                  rgb, pixelPlanes, 0);
    w.text("Description", std::string(description) + counts);
    w.key("GUID", key);
    writeGroups(w, session);
    writeFaces(w, session);
    w.close("LayoutElement");
}

std::vector<BoxRowSummary> summariseBox(const EffectGroupBox& box) {
    std::vector<BoxRowSummary> out;
    for (const RawChan* c : box.rows) {
        BoxRowSummary s;
        s.rgb = c->h_RGB != 0;
        // Counts only effects whose start cell lies inside the box, ends included. Unlike
        // collectEffectGroup, it also counts starts whose record the store lacks.
        c->ChanEffects.forEach([&](std::uint32_t cell, GuidKey) {
            if (cell >= box.firstCell && cell <= box.lastCell)
                ++s.effects;
        });
        out.push_back(s);
    }
    return out;
}

std::optional<EffectGroupData> collectEffectGroup(const Session& session, EffectStore& store,
                                                  const EffectGroupBox& box, std::string_view description,
                                                  GuidKey key) {
    EffectGroupData g;
    g.key = key;
    // The document's resolution is stored with the group; the browser later refuses a group whose
    // resolution differs from the sequence's.
    g.resolution = session.document().h_Resolution25MsecUnits;
    std::uint64_t lastCovered = 0;
    bool any = false;
    std::size_t rgbRows = 0;
    EffectStore::ReadScope reading(store);
    for (const RawChan* c : box.rows) {
        EffectGroupData::Row& row = g.rows.emplace_back();
        row.rgb = c->h_RGB != 0;
        rgbRows += row.rgb;
        bool failed = false;
        c->ChanEffects.forEach([&](std::uint32_t cell, GuidKey k) {
            // After a failure the rest of this row's callbacks return at once, and the whole
            // collection then returns nullopt.
            if (failed || cell < box.firstCell || cell > box.lastCell)
                return;
            auto e = store.effect(k);
            if (!e) {
                // A record the store reports as NotFound is only left out; any other error fails
                // the collection.
                failed = e.error() != StoreError::NotFound;
                return;
            }
            // The last covered cell is inclusive: start 12 with length 5 covers 12..16, so last is
            // 16. A length of 0 covers only the start cell. The 64-bit sum cannot overflow.
            const std::uint64_t last = std::uint64_t{cell} + e->E_Length - (e->E_Length != 0 ? 1 : 0);
            // The first effect found seeds lastCovered; later ones can only raise it.
            lastCovered = any ? std::max(lastCovered, last) : last;
            any = true;
            // The position is relative to the box: start 12 with firstCell 10 gives 2.
            row.effects.push_back({cell - box.firstCell, *e});
        });
        if (failed)
            return std::nullopt;
    }
    const std::uint64_t numRows = box.rows.size();
    // Runs from the box's first cell to the last covered cell, and can exceed the box when an
    // effect runs past lastCell: firstCell 10 and last 16 give 7. With no effects the length is 0.
    const std::uint64_t length = any ? lastCovered - box.firstCell + 1 : 0;
    // The length is never smaller than the row count and is clamped to 32 bits: 3 rows with length
    // 2 store 3.
    g.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(length, numRows), UINT32_MAX));
    // The '~' is shown as a line break by the browser.
    g.description = std::string(description) + "~" + std::to_string(rgbRows) + " Channels are RGB";
    return g;
}

void writeEffectGroupElement(LibraryWriter& w, const EffectGroupData& g) {
    w.open("EGroup");
    w.key("GUID", g.key);
    w.text("Description", g.description);
    w.number("Resolution", g.resolution);
    // listLibrary reads NumChannels, Length and Resolution back by name for its columns and the
    // resolution check.
    w.number("NumChannels", static_cast<std::uint32_t>(g.rows.size()));
    w.number("Length", g.length);
    w.open("EChannels");
    for (const EffectGroupData::Row& row : g.rows) {
        w.open("EChan");
        w.number("RGBChannel", row.rgb ? 1 : 0);
        w.open("ElementEffectInLine");
        for (const EffectGroupData::Start& f : row.effects) {
            const EffectData& e = f.record;
            w.open("ElementEffect");
            w.number("XPosition", f.xPosition);
            w.key("h_guid", e.E_Guid);
            w.number("h_Cmd", e.E_Cmd);
            w.number("h_Length", e.E_Length);
            // level formats with %f, so 0.5 is written as "0.500000".
            w.level("h_StartValue", e.E_StartValue);
            w.level("h_EndValue", e.E_EndValue);
            w.level("h_LevelValue", e.E_LevelValue);
            w.number("h_SpecificValue", e.E_SpecificValue);
            w.number("h_Period", e.E_Period);
            w.number("h_RGBcolor", e.E_RGBcolor);
            w.number("h_OCcolorStart", e.E_OCcolorStart);
            w.number("h_OCcolorEnd", e.E_OCcolorEnd);
            w.number("h_TotalRgbTime", e.E_TotalRgbTime);
            w.close("ElementEffect");
        }
        w.close("ElementEffectInLine");
        w.close("EChan");
    }
    w.close("EChannels");
    w.close("EGroup");
}

} // namespace vxo
