#pragma once

// A library file (.vxoLIB) as the browser lists it, as a layout loads from it and as an effect
// group inserts from it. Shared by the fuzz program and the test replaying the inputs it kept.
// Returns false when an invariant breaks.
#include "editor/Renderer.h"
#include "library/LibraryCatalog.h"
#include "library/LibraryInsert.h"
#include "library/LibraryLoad.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Clock.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <unordered_set>

namespace vxo::fuzz {

inline bool feedLibrary(std::span<const std::uint8_t> input, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder / "Library", ec);
    const auto file = folder / "Library" / "Fuzz.vxoLIB";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));

    const LibraryListing listing = listLibrary(file);
    for (const LibraryRow& r : listing.rows)
        if (r.kind != LibraryRow::Kind::Library && r.key == 0)
            return false;

    static const FixedClock clock{{2021, 12, 1, 18, 30, 0}};
    ScriptedPrompts prompts;
    Session session(folder, clock, prompts);
    EffectStore store(prompts);
    if (!store.open(folder, "Fuzz"))
        return true;
    session.document().h_SizeOfDataArrayForAudioAndOutput = 40;
    session.document().songPresent = true;
    // A channel of the sequence that layouts may name or whose key they may claim.
    ChannelSpec own;
    own.key = 1;
    own.name = "Own";
    RawChan* mine = session.addChannel(own);
    NoProgress progress;
    for (const LibraryRow& r : listing.rows)
        if (r.kind == LibraryRow::Kind::Layout)
            loadLayout(session, file, r.key, ExistingChannels::Merge, progress);

    const ChannelTable& table = session.channels();
    std::unordered_set<GuidKey> keys;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const RawChan& c = table[i];
        if (!keys.insert(c.key).second || table.findByKey(c.key) != &c)
            return false; // two channels under one key
        if (c.members.slots().size() > 40 || c.h_NumPreviewPoints > PreviewStrokes::kMaxPoints)
            return false;
    }
    if (table.findByKey(1) != mine || mine->name != "Own")
        return false; // a layout took over a channel it does not name

    std::vector<GuidKey> grid;
    for (std::size_t i = 0; i < table.size(); ++i)
        grid.push_back(table[i].key);
    Renderer renderer(session, store);
    for (const LibraryRow& r : listing.rows) {
        if (r.kind != LibraryRow::Kind::EffectGroup)
            continue;
        const InsertOutcome out =
            insertEffectGroup(session, store, renderer, grid, {file, r.key, r.channels}, 0, 30);
        std::size_t placed = 0;
        for (std::size_t i = 0; i < table.size(); ++i)
            placed += table[i].ChanEffects.count();
        if (out.inserted > placed)
            return false;
    }
    store.close();
    return true;
}

} // namespace vxo::fuzz
