#pragma once

// How the block-reader fuzz target reads one input; the regression test replays stored inputs
// through the same function. The first byte chooses what reads the rest: the document,
// channel or table block decoders on their own, or a whole file opened the way the program
// opens it (plain, or refilling the effects database from the file).
#include "model/ChannelTable.h"
#include "model/MyDocument.h"
#include "model/SequenceTables.h"
#include "seqfile/Blocks.h"
#include "seqfile/ChannelBlock.h"
#include "seqfile/DocumentBlock.h"
#include "seqfile/SequenceFile.h"
#include "seqfile/TableBlocks.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Clock.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vxo::fuzz {

struct BlocksOutcome {
    bool wholeFile = false; // the input was opened as a sequence file
    bool accepted = false;  // the reader took it
    std::vector<std::string> messages;
};

// scratch: a folder for the sequence file, its store and the home folder.
inline BlocksOutcome feedSequenceBlocks(std::span<const std::uint8_t> input,
                                        const std::filesystem::path& scratch) {
    BlocksOutcome r;
    if (input.empty())
        return r;
    const std::uint8_t mode = input[0];
    const std::span<const std::uint8_t> rest = input.subspan(1);
    switch (mode % 5) {
    case 0: {
        MyDocument doc;
        r.accepted = decodeDocumentBlock(rest, doc);
        return r;
    }
    case 1: {
        std::uint32_t cells = mode / 5; // the sequence's cell count so far (0: unset)
        ChannelTable channels;
        std::string limit;
        r.accepted = decodeChannelBlock(rest, channels, cells, &limit) != nullptr;
        return r;
    }
    case 2: {
        SequenceTables tables;
        ChannelTable channels;
        MyDocument doc;
        const auto type = static_cast<std::uint8_t>(kTemplateBlock + (mode / 5) % 9);
        r.accepted = decodeTableBlock(type, rest, tables, channels, doc);
        return r;
    }
    default:
        break;
    }
    r.wholeFile = true;
    const std::filesystem::path file = scratch / "Fuzz.vxo";
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(rest.data(), 1, rest.size(), f);
        std::fclose(f);
    }
    FixedClock clock;
    ScriptedPrompts prompts; // answers Yes to the effects-from-file question
    Session session(scratch / "home", clock, prompts);
    EffectStore store(prompts);
    NoProgress progress;
    r.accepted = openSequence(session, store, progress, file.string(),
                              mode % 5 == 3 ? OpenVariant::Plain : OpenVariant::EffectsFromFile);
    store.close();
    r.messages = prompts.messages();
    return r;
}

} // namespace vxo::fuzz
