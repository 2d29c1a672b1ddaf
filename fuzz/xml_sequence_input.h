#pragma once

// One fuzz input fed to the XML sequence import, as a user opening it would: shared by the fuzz
// program and by the unit test that replays the inputs it once failed on.

#include "seqfile/XmlSequence.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace vxo::fuzz {

// What follows this marker becomes the render cache beside the sequence.
inline constexpr std::string_view kRenderCacheMarker = "<!--OutPutRgb-->";
// Low enough that many channels of many cells cannot exhaust the fuzzer's memory.
inline constexpr std::uint32_t kMaxCells = 20000;

// Lays the input out in the (emptied) folder and imports it. Inputs of even length take their
// effects from the file, odd ones use the database as it is.
inline bool feedXmlSequence(std::string_view input, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove_all(entry.path(), ec);
    std::string_view xml = input;
    if (const auto at = input.find(kRenderCacheMarker); at != std::string_view::npos) {
        xml = input.substr(0, at);
        const std::string_view cache = input.substr(at + kRenderCacheMarker.size());
        std::ofstream(folder / kRenderCacheFile, std::ios::binary).write(cache.data(), std::ssize(cache));
    }
    const fs::path file = folder / "Seq.vxo";
    std::ofstream(file, std::ios::binary).write(xml.data(), std::ssize(xml));

    FixedClock clock({2012, 12, 9, 19, 5, 0});
    ScriptedPrompts prompts;
    Session session(folder / "home", clock, prompts);
    EffectStore store(prompts);
    NoProgress progress;
    XmlImportOptions options;
    options.effectsFromFile = input.size() % 2 == 0;
    options.maxCells = kMaxCells;
    const bool loaded = importXmlSequence(session, store, progress, file, options);
    store.close();
    return loaded;
}

} // namespace vxo::fuzz
