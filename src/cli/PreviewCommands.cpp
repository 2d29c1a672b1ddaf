// The preview's placement rules without a window: what a layout file or a drawn line would
// light, and how channel strokes are cut and rescaled.
#include "Commands.h"
#include "preview/ChannelVectors.h"
#include "preview/LightPlacement.h"
#include "preview/PreviewFile.h"
#include "support/Json.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace vxo::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: vxo-cli preview lights LAYOUT.vxoPreView\n"
    "       vxo-cli preview line (--pixels N | --normal) --seg X1,Y1,X2,Y2 [--seg ...]\n"
    "       vxo-cli preview split --from X1,Y1 --to X2,Y2 --channels N\n"
    "       vxo-cli preview rescale --stored W,H --view W,H --point X,Y ...\n";

// "3,-4,10,7": exactly count whole numbers (signed) separated by commas.
std::optional<std::vector<std::int32_t>> numbers(std::string_view text, std::size_t count) {
    // Reads one number per round, then demands a comma between numbers and nothing after the last.
    // With count 2, "5,-6" gives {5, -6}, while "5,-6," and "5, -6" fail. A '+' sign, an empty
    // piece or a number too big for int32 makes from_chars fail, which returns nullopt.
    std::vector<std::int32_t> out;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (out.size() < count) {
        std::int32_t v = 0;
        const auto [q, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || q == p)
            return std::nullopt;
        out.push_back(v);
        p = q;
        if (out.size() < count) {
            if (p == end || *p != ',')
                return std::nullopt;
            ++p;
        }
    }
    if (p != end)
        return std::nullopt;
    return out;
}

// The words as (option, value) pairs, options repeated as given; nullopt on a stray word.
std::optional<std::vector<std::pair<std::string, std::string>>>
optionPairs(const std::vector<std::string>& words, std::initializer_list<std::string> switches) {
    std::vector<std::pair<std::string, std::string>> out;
    // Every word must be an option. A name in switches takes no value; any other name takes the
    // next word as its value even when that word starts with "--", so "--pixels --normal" gives
    // pixels the value "--normal".
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (!w.starts_with("--"))
            return std::nullopt;
        const std::string name = w.substr(2);
        if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
            out.emplace_back(name, "");
            continue;
        }
        // An option with no value after it as the last word makes the whole list invalid.
        if (i + 1 >= words.size())
            return std::nullopt;
        out.emplace_back(name, words[++i]);
    }
    return out;
}

// Writes the specific problem, if any, before the general usage text and returns 2, the exit code
// for argument errors here.
int usage(Context& ctx, std::string_view problem = {}) {
    if (!problem.empty())
        ctx.err << problem << '\n';
    ctx.err << kUsage;
    return 2;
}

// Each point becomes a two-element [x, y] array inside one outer array.
void points(JsonWriter& j, const std::vector<ScreenPoint>& ps) {
    j.beginArray();
    for (const ScreenPoint& p : ps)
        j.beginArray().value(p.x).value(p.y).endArray();
    j.endArray();
}

std::filesystem::path layoutPath(Context& ctx, const std::string& given) {
    std::filesystem::path p(given);
    std::error_code ec;
    // Only a missing, relative, bare file name is looked up elsewhere; a name with a folder part,
    // or a file that exists, is used as given.
    if (!std::filesystem::exists(p, ec) && p.is_relative() && p.has_filename() && !p.has_parent_path()) {
        // A bare name is looked up in the Library folder, where the window keeps layouts.
        std::filesystem::path lib = ctx.session.homeSubfolder(kPreviewFolderName) / p;
        // For a name such as "Yard", the name alone is tried first and the extension is added only
        // when "Yard" itself is not there, so a library file stored without the extension is still
        // found.
        if (!lib.string().ends_with(kPreviewExtension) && !std::filesystem::exists(lib, ec))
            lib += std::string(kPreviewExtension);
        if (std::filesystem::exists(lib, ec))
            return lib;
    }
    // When nothing in the library matches, the given path comes back unchanged, so loading works
    // on the name as typed.
    return p;
}

int previewLights(Context& ctx, const std::vector<std::string>& words) {
    // Exactly one word is accepted, and it may not look like an option.
    if (words.size() != 1 || words[0].starts_with("--"))
        return usage(ctx);
    const auto doc = loadPreview(layoutPath(ctx, words[0]), ctx.prompts);
    // An empty result from loadPreview ends the command with 1 and no output.
    if (!doc)
        return 1;
    JsonWriter j;
    j.beginObject().key("objects").beginArray();
    for (const PreviewObject& o : doc->objects) {
        j.beginObject().member("kind", kindName(o.kind())).member("name", o.name).key("lights");
        points(j, screenLights(o, doc->lightSize));
        j.endObject();
    }
    j.endArray().endObject();
    ctx.out << j.str() << '\n';
    // A partly loaded layout still prints the objects that did load, then exits with 1 so the
    // result can be told apart from a full load.
    if (doc->loadedInPart) {
        ctx.err << "The layout loaded only in part: the objects after the first bad one are missing\n";
        return 1;
    }
    return 0;
}

int previewLine(Context& ctx, const std::vector<std::string>& words) {
    const auto opts = optionPairs(words, {"normal"});
    if (!opts)
        return usage(ctx);
    std::optional<StringKind> kind;
    std::uint32_t pixels = 0;
    std::vector<LineSegment> segs;
    for (const auto& [name, value] : *opts) {
        // --normal and --pixels both set the string kind, so a second use of either, or one of
        // each, is rejected.
        if (name == "normal" || name == "pixels") {
            if (kind)
                return usage(ctx, "Give --pixels N or --normal, once");
            kind = name == "normal" ? StringKind::Normal : StringKind::Pixels;
            if (name == "pixels") {
                const auto n = numbers(value, 1);
                // The value is checked as signed before the cast, so 0 and negatives are rejected
                // rather than wrapping to a huge unsigned count.
                if (!n || (*n)[0] < 1 || static_cast<std::uint32_t>((*n)[0]) > kMaxLineLights)
                    return usage(ctx, "--pixels takes a whole number from 1 to 100000");
                pixels = static_cast<std::uint32_t>((*n)[0]);
            }
        } else if (name == "seg") {
            const auto n = numbers(value, 4);
            if (!n)
                return usage(ctx, "--seg takes X1,Y1,X2,Y2");
            segs.push_back({{(*n)[0], (*n)[1]}, {(*n)[2], (*n)[3]}});
        } else {
            return usage(ctx);
        }
    }
    // A kind and at least one --seg are required; segments keep the order in which they were
    // given.
    if (!kind || segs.empty())
        return usage(ctx);
    if (segs.size() > kMaxLineSegments)
        return usage(ctx, "A line has at most 24 segments");
    LineRecord line;
    line.kind = *kind;
    // pixels stays 0 for --normal.
    line.pixelCount = pixels;
    // The line is placed with a zero offset, so the lights come out in the segments' own
    // coordinates.
    placeLine(line, segs, {0, 0});
    JsonWriter j;
    j.beginObject().key("lights").beginArray();
    for (const LightPosition& p : line.lights)
        j.beginArray().value(p.x).value(p.y).endArray();
    j.endArray().endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

int previewSplit(Context& ctx, const std::vector<std::string>& words) {
    const auto opts = optionPairs(words, {});
    if (!opts)
        return usage(ctx);
    std::optional<std::vector<std::int32_t>> from, to, channels;
    for (const auto& [name, value] : *opts) {
        // Unknown names fall back to binding from, but the next check rejects them before from is
        // changed, just as it rejects any option given twice.
        auto& target = name == "from" ? from : name == "to" ? to : name == "channels" ? channels : from;
        if ((name != "from" && name != "to" && name != "channels") || target)
            return usage(ctx);
        // --channels takes one number, the others an X,Y pair; a malformed value leaves the target
        // empty and is reported here.
        target = numbers(value, name == "channels" ? 1 : 2);
        if (!target)
            return usage(ctx, "--from and --to take X,Y; --channels a whole number");
    }
    if (!from || !to || !channels)
        return usage(ctx);
    // Checking the signed value first keeps 0 or a negative count from being cast to a huge
    // unsigned number of channels.
    if ((*channels)[0] < 1)
        return usage(ctx, "--channels must be at least 1");
    const auto pieces = splitStroke({{(*from)[0], (*from)[1]}, {(*to)[0], (*to)[1]}},
                                    static_cast<std::uint32_t>((*channels)[0]));
    JsonWriter j;
    j.beginArray();
    for (const Stroke& s : pieces)
        j.beginArray().value(s.from.x).value(s.from.y).value(s.to.x).value(s.to.y).endArray();
    j.endArray();
    ctx.out << j.str() << '\n';
    return 0;
}

int previewRescale(Context& ctx, const std::vector<std::string>& words) {
    const auto opts = optionPairs(words, {});
    if (!opts)
        return usage(ctx);
    std::optional<std::vector<std::int32_t>> stored, view;
    std::vector<ScreenPoint> pts;
    for (const auto& [name, value] : *opts) {
        // Every option's value is parsed as a pair before its name is checked, so an unknown
        // option with a malformed value gets the pair message rather than the general usage.
        const auto n = numbers(value, 2);
        if (!n)
            return usage(ctx, "--stored, --view and --point take two whole numbers: A,B");
        if (name == "point") {
            pts.push_back({(*n)[0], (*n)[1]});
        } else if ((name == "stored" && !stored) || (name == "view" && !view)) {
            // Negative sizes are refused before they are cast to unsigned.
            if ((*n)[0] < 0 || (*n)[1] < 0)
                return usage(ctx, "Sizes cannot be negative");
            (name == "stored" ? stored : view) = n;
        } else {
            return usage(ctx);
        }
    }
    if (!stored || !view || pts.empty())
        return usage(ctx);
    const auto sw = static_cast<std::uint32_t>((*stored)[0]), sh = static_cast<std::uint32_t>((*stored)[1]);
    const auto vw = static_cast<std::uint32_t>((*view)[0]), vh = static_cast<std::uint32_t>((*view)[1]);
    // Points are left untouched when needsRescale finds no change is needed, and the JSON reports
    // which case applied.
    const bool rescaled = needsRescale(sw, sh, vw, vh);
    if (rescaled)
        for (ScreenPoint& p : pts)
            p = rescalePoint(p, sw, sh, vw, vh);
    JsonWriter j;
    j.beginObject().member("rescaled", rescaled).key("points");
    points(j, pts);
    j.endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

} // namespace

int runPreview(Context& ctx, const std::vector<std::string>& words) {
    if (words.empty())
        return usage(ctx);
    // The first word picks the subcommand and the remaining words go to it; an empty or unknown
    // first word prints usage.
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words[0] == "lights")
        return previewLights(ctx, rest);
    if (words[0] == "line")
        return previewLine(ctx, rest);
    if (words[0] == "split")
        return previewSplit(ctx, rest);
    if (words[0] == "rescale")
        return previewRescale(ctx, rest);
    return usage(ctx);
}

} // namespace vxo::cli
