// Play lists without the editor window: written and read exactly as the editor does.
#include "Commands.h"
#include "show/PlayList.h"
#include "support/Json.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace vxo::cli {

namespace {

// Printed with exit 2 for any malformed playlist command.
constexpr std::string_view kUsage =
    "usage: vxo-cli playlist new NAME --song FILE.vxoIdata [--delay S] ... [--random] [--rds-folder DIR]\n"
    "       vxo-cli playlist show NAME\n";

// Accepts only a string that is wholly an int; "5s", "" and out-of-range values give nullopt.
std::optional<int> parseInt(const std::string& s) {
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// NAME must come first and may not look like an option, so "playlist new --song x" is a usage
// error.
int playListNew(Context& ctx, const std::vector<std::string>& words) {
    if (words.empty() || words[0].starts_with("--")) {
        ctx.err << kUsage;
        return 2;
    }
    PlayList list(ctx.session.homeFolder());
    list.name = words[0];
    // The songs available to the list are the entries of its export folder; each --song is matched
    // against them by file name only.
    const SelectExportFile songs(list.exportFolder(), SelectExportFile::Mode::ExportFile);
    // Each --song is added with the --delay that follows it, else the editor's default.
    std::optional<std::string> pending;
    // Adds the waiting song, if any: its directory part is dropped and the name must be an
    // export-folder entry. A false from addSong is reported as a name that is too short.
    auto addPending = [&]() -> bool {
        if (!pending)
            return true;
        const std::string name = std::filesystem::path(*pending).filename().string();
        const auto& e = songs.entries();
        if (std::find(e.begin(), e.end(), name) == e.end()) {
            ctx.err << "No song " << name << " in " << list.exportFolder().string() << '\n';
            return false;
        }
        list.setSelectedExportFile(name);
        if (!list.addSong()) {
            ctx.err << "The song name " << name << " is too short\n";
            return false;
        }
        pending.reset();
        return true;
    };
    // --delay is accepted only while a song is waiting and adds that song at once. For example,
    // "--song a --delay 5 --song b" adds a with 5 and leaves b to be added after the loop with the
    // default.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool hasValue = i + 1 < words.size();
        if (w == "--song" && hasValue) {
            if (!addPending())
                return 1;
            pending = words[++i];
            // The delay is reset on every --song so a song added without --delay gets the default
            // rather than the previous song's delay.
            list.setCurrentDelay(kDefaultSongDelay); // each song its own delay
        } else if (w == "--delay" && hasValue && pending) {
            const auto d = parseInt(words[++i]);
            if (!d || !list.setCurrentDelay(*d)) {
                ctx.err << "The delay must be " << kMinSongDelay << " to " << kMaxSongDelay << " seconds\n";
                return 2;
            }
            if (!addPending())
                return 1;
        } else if (w == "--random") {
            list.random = true;
        } else if (w == "--rds-folder" && hasValue) {
            list.rdsFolder = words[++i];
        } else {
            ctx.err << kUsage;
            return 2;
        }
    }
    if (!addPending())
        return 1;
    if (!list.save(ctx.prompts))
        return 1;
    // Prints the saved file's path, built from the export folder, the list name and the play-list
    // extension.
    ctx.out << (list.exportFolder() / (list.name + std::string(kPlayListExtension))).string() << '\n';
    return 0;
}

// The argument is reduced to its file name and given the extension if missing, so "dir/show" loads
// show plus the extension from the home folder's lists.
int playListShow(Context& ctx, const std::vector<std::string>& words) {
    if (words.size() != 1) {
        ctx.err << kUsage;
        return 2;
    }
    std::string name = std::filesystem::path(words[0]).filename().string();
    if (!name.ends_with(kPlayListExtension))
        name += kPlayListExtension;
    PlayList list(ctx.session.homeFolder());
    if (!list.load(name, ctx.prompts))
        return 1;
    JsonWriter j;
    j.beginObject().member("name", list.name).member("random", list.random).member("rdsFolder", list.rdsFolder);
    j.key("songs").beginArray();
    for (const auto& r : list.rows())
        j.beginObject().member("file", r.fileName).member("delay", r.delay).endObject();
    j.endArray().endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

} // namespace

// The first word selects the subcommand and the remaining words go to it; anything else prints the
// usage text with exit 2.
int runPlayList(Context& ctx, const std::vector<std::string>& words) {
    if (words.empty()) {
        ctx.err << kUsage;
        return 2;
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words[0] == "new")
        return playListNew(ctx, rest);
    if (words[0] == "show")
        return playListShow(ctx, rest);
    ctx.err << kUsage;
    return 2;
}

} // namespace vxo::cli
