/*
 * Places an effect group stored in a library file into the sequence grid, with its upper left
 * corner at a clicked row and cell. beginInsert asks two confirmations before an insert is left
 * waiting for its click. insertEffectGroup then opens the library, finds the group by GUID and
 * walks the group's channels down the grid rows from the chosen row. Each effect is stored as a
 * new record under a fresh key, and all of them go in inside one store batch. Effects whose start
 * would fall past a channel's last cell are counted and reported once at the end.
 */
#include "library/LibraryInsert.h"

#include "editor/Renderer.h"
#include "library/LibraryFile.h"
#include "library/LibraryNumbers.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/UserPrompts.h"

#include <pugixml.hpp>

#include <cmath>

namespace vxo {

using library::clampedUnsigned;

// The click question is asked only after the first question is answered Yes; the chosen insert
// comes back unchanged.
std::optional<PendingInsert> beginInsert(UserPrompts& prompts, PendingInsert chosen) {
    if (prompts.askYesNo(kInsertSureQuestion) != Answer::Yes)
        return std::nullopt;
    if (prompts.askYesNo(kInsertClickQuestion) != Answer::Yes)
        return std::nullopt;
    return chosen;
}

std::string clippedEffectsMessage(std::size_t count) {
    return std::to_string(count) +
           " Effects of the Group would Start past the Last Cell of the Sequence and were Not Inserted";
}

namespace {

// A level that is missing, unreadable or not finite reads as 0.
float level(pugi::xml_node e, const char* name) {
    const auto v = library::leadingNumber<float>(e.child_value(name));
    return v && std::isfinite(*v) ? *v : 0.0f;
}

// A cleared record filled from one ElementEffect; its key is given when it is stored.
EffectData recordOf(pugi::xml_node e) {
    EffectData d;
    d.E_Cmd = clampedUnsigned<std::uint16_t>(e.child_value("h_Cmd"));
    d.E_Length = clampedUnsigned<std::uint16_t>(e.child_value("h_Length"));
    d.E_Period = clampedUnsigned<std::uint16_t>(e.child_value("h_Period"));
    d.E_StartValue = level(e, "h_StartValue");
    d.E_EndValue = level(e, "h_EndValue");
    d.E_LevelValue = level(e, "h_LevelValue");
    d.E_SpecificValue = clampedUnsigned<std::uint16_t>(e.child_value("h_SpecificValue"));
    d.E_RGBcolor = clampedUnsigned<std::uint32_t>(e.child_value("h_RGBcolor"));
    d.E_OCcolorStart = clampedUnsigned<std::uint32_t>(e.child_value("h_OCcolorStart"));
    d.E_OCcolorEnd = clampedUnsigned<std::uint32_t>(e.child_value("h_OCcolorEnd"));
    d.E_TotalRgbTime = clampedUnsigned<std::uint32_t>(e.child_value("h_TotalRgbTime"));
    return d;
}

} // namespace

InsertOutcome insertEffectGroup(Session& session, EffectStore& store, Renderer& renderer,
                                const std::vector<GuidKey>& grid, const PendingInsert& insert,
                                std::uint32_t row, std::uint32_t cell) {
    InsertOutcome out;
    UserPrompts& prompts = session.prompts();
    // The row >= size test comes first so that grid.size() - row cannot wrap. With 10 grid rows,
    // row 8 and a 3-row group, 10 - 8 = 2 < 3, so the message is shown and nothing is inserted.
    if (row >= grid.size() || grid.size() - row < insert.rows) {
        prompts.message(kNotEnoughRows);
        return out;
    }
    pugi::xml_document doc;
    if (!doc.load_file(insert.library.c_str())) {
        prompts.message(kUnableToOpenLibrary);
        return out;
    }
    const pugi::xml_node section = doc.child(kLibraryRoot.data()).child(kEffectGroupsSection.data());
    if (!section) {
        prompts.message(kNotALibrary);
        return out;
    }
    pugi::xml_node group;
    for (pugi::xml_node g : section.children("EGroup"))
        if (library::numberOr0<GuidKey>(g.child_value("GUID")) == insert.group) {
            group = g;
            break;
        }
    // A group key of 0, or one found in no EGroup, ends the insert with no message and with done
    // left false.
    if (!group || insert.group == 0)
        return out;
    const pugi::xml_node channels = group.child("EChannels");
    if (!channels) {
        prompts.message(kEffectChannelsPathError);
        return out;
    }

    // The RGB mismatch is told at most once per insert, and the effects are still inserted.
    bool rgbTold = false;
    {
        EffectStore::Batch batch(store);
        std::size_t target = row;
        for (pugi::xml_node ech : channels.children("EChan")) {
            if (target >= grid.size())
                break; // a file with more rows than it declares reaches no further than the grid
            // The grid row is used up even when its channel is missing or inactive. The file
            // channel meant for that row is then dropped, and the next file channel goes to the
            // next row.
            RawChan* channel = session.channels().findByKey(grid[target++]);
            if (!channel || !channel->active)
                continue;
            if (clampedUnsigned<std::uint32_t>(ech.child_value("RGBChannel")) != 0 && channel->h_RGB == 0 &&
                !rgbTold) {
                prompts.message(kRgbIntoPlain);
                rgbTold = true;
            }
            const pugi::xml_node line = ech.child("ElementEffectInLine");
            if (!line)
                continue;
            for (pugi::xml_node e : line.children("ElementEffect")) {
                const std::uint64_t x = library::numberOr0<std::uint64_t>(e.child_value("XPosition"));
                const std::uint32_t cells = channel->ChanEffects.size();
                // cell >= cells is tested first so that cells - cell cannot wrap. With 100 cells
                // and cell 95, x = 4 lands at 99, while x = 5 is clipped.
                if (cell >= cells || x >= cells - cell) {
                    ++out.clipped;
                    continue;
                }
                const std::uint64_t at = cell + x;
                EffectData d = recordOf(e);
                // The key is drawn and the record stored within one exclusive section. The cell
                // gets the key only when the store accepts the record; otherwise the drawn key is
                // simply not placed.
                store.exclusive([&] {
                    d.E_Guid = session.newKey();
                    if (store.addNewEffect(d, session.keys()) == kStoreOk) {
                        channel->ChanEffects.set(static_cast<std::uint32_t>(at), d.E_Guid);
                        ++out.inserted;
                    }
                });
            }
            // Every channel that has an ElementEffectInLine is redrawn, even when all of its
            // effects were clipped.
            renderer.renderChannel(*channel);
        }
        // One commit covers the effects of every channel of the group, after the last one is
        // placed.
        batch.commit();
    }
    // done is set even when nothing was inserted; only the early returns above leave it false.
    out.done = true;
    session.flags().modified = true;
    if (out.clipped != 0)
        prompts.message(clippedEffectsMessage(out.clipped));
    return out;
}

} // namespace vxo
