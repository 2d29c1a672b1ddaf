#pragma once

// One fuzz input fed to the Vixen, LOR or label import, as a user importing it would: shared by
// the fuzz program and the unit test that replays kept inputs.

#include "audio/SongFiles.h"
#include "editor/Ranmar.h"
#include "import/LabelImport.h"
#include "import/LorImport.h"
#include "import/VixenImport.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/FileChooser.h"
#include "support/Progress.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace vxo::fuzz {

// The first byte picks the importer (and, for Vixen, whether a profile is offered: the rest
// of the input up to a "\n--profile--\n" line is the sequence, what follows the profile).
inline constexpr std::string_view kProfileMarker = "\n--profile--\n";

inline void feedImport(std::string_view input, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove_all(entry.path(), ec);
    if (input.empty())
        return;
    const unsigned char pick = static_cast<unsigned char>(input.front());
    std::string_view body = input.substr(1);
    std::string_view profile;
    if (const auto at = body.find(kProfileMarker); at != std::string_view::npos) {
        profile = body.substr(at + kProfileMarker.size());
        body = body.substr(0, at);
    }
    auto write = [&](const char* name, std::string_view text) {
        std::ofstream(folder / name, std::ios::binary).write(text.data(), std::ssize(text));
        return folder / name;
    };

    FixedClock clock({2012, 12, 9, 19, 5, 0});
    ScriptedPrompts prompts;
    Session session(folder / "home", clock, prompts);
    EffectStore store(prompts);
    NoProgress progress;
    // A short song keeps the grids small whatever the input asks for.
    if (!newSequence(session, store, progress, (folder / "Seq.vxo").string()) ||
        !createSilentTrack(session, 0, 3, 0)) {
        store.close();
        return;
    }
    if (pick % 3 == 0) {
        ScriptedFileChooser files;
        if (!profile.empty())
            files.queue(write("p.pro", profile));
        importVixen(session, store, progress, files, write("a.vix", body));
    } else if (pick % 3 == 1) {
        Ranmar rng;
        importLor(
            session, store, progress, rng,
            [pick] { return std::optional<std::uint16_t>(1 << (pick / 3 % 3)); }, write("a.lms", body));
    } else {
        ChannelSpec spec;
        spec.key = session.newKey();
        spec.name = "Words";
        spec.special = 2;
        if (RawChan* words = session.addChannel(spec))
            importLabels(session, store, *words, write("l.txt", body));
    }
    store.close();
}

} // namespace vxo::fuzz
