// Commands over the rendered levels of a sequence.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "editor/Renderer.h"
#include "store/EffectStore.h"
#include "support/Json.h"
#include "support/Progress.h"

#include <charconv>

namespace vxo::cli {

namespace {

// Parses an optional string as an unsigned whole number. The parse must consume every character,
// so absence, a sign, any non-digit, trailing text such as "12x" or a value too large for 64 bits
// all give nullopt.
std::optional<std::uint64_t> number(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::uint64_t v = 0;
    const auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || p != text->data() + text->size())
        return std::nullopt;
    return v;
}

} // namespace

int runLevels(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    const char* usage = "usage: vxo-cli levels SEQ.vxo (--channel NAME | --key KEY) [--from C] [--to C] "
                        "[--for output|preview]\n";
    // Exactly one of --channel and --key is allowed: has("channel") == has("key") holds both when
    // neither is given and when both are.
    if (args.positionals().size() != 1 || !args.unknown({"channel", "key", "from", "to", "for"}).empty() ||
        args.has("channel") == args.has("key")) {
        ctx.err << usage;
        return 2;
    }
    const std::string what = args.option("for").value_or("output");
    if (what != "output" && what != "preview") {
        ctx.err << usage;
        return 2;
    }
    const auto key = number(args.option("key"));
    // When --from is missing, it starts at cell 0. When --to is missing, it becomes UINT32_MAX, so
    // the range runs to the channel's last level. A value that is given but cannot be parsed
    // becomes nullopt and is rejected just below.
    const auto from = args.has("from") ? number(args.option("from")) : std::optional<std::uint64_t>(0);
    const auto to = args.has("to") ? number(args.option("to")) : std::optional<std::uint64_t>(UINT32_MAX);
    if ((args.has("key") && !key) || !from || !to) {
        ctx.err << "vxo-cli: --key, --from and --to take whole numbers\n";
        return 2;
    }

    EffectStore& store = ctx.app.store();
    NoProgress progress;
    if (!loadForCommand(ctx, store, args.positionals()[0]))
        return 1;
    // A parsed --key wins. Otherwise the usage check has guaranteed that --channel was given, so
    // dereferencing its option here is sound.
    RawChan* channel = key ? ctx.session.channels().findByKey(*key)
                           : ctx.session.channels().findByName(*args.option("channel"));
    if (!channel || !channel->active) {
        ctx.err << "vxo-cli: no such channel\n";
        store.close();
        return 1;
    }
    // The levels are read only after every channel has been rebuilt for the chosen target. The
    // loaded file alone is not enough to give them.
    Renderer renderer(ctx.session, store);
    // A render the store could not finish is not printed as if it were whole.
    if (!renderer.rebuildAll(what == "preview" ? RebuildFor::Preview : RebuildFor::Output, progress)) {
        store.close();
        return 1;
    }

    // --to is inclusive and clipped to the level count. With 10 levels, --from 2 --to 5 prints
    // levels 2 to 5, and --to 99 stops at level 9. A --from at or past end prints an empty array.
    const std::uint64_t end = std::min<std::uint64_t>(*to + 1, channel->levels.size());
    JsonWriter j;
    j.beginObject().key("levels").beginArray();
    for (std::uint64_t i = *from; i < end; ++i)
        j.value(static_cast<double>(channel->levels[i]));
    j.endArray();
    // Colors are added only for a channel with a nonzero h_RGB and a non-empty colors vector. The
    // same range is used, clipped separately to the size of colors.
    if (channel->h_RGB != 0 && !channel->colors.empty()) {
        j.key("colors").beginArray();
        const std::uint64_t colorEnd = std::min<std::uint64_t>(*to + 1, channel->colors.size());
        for (std::uint64_t i = *from; i < colorEnd; ++i)
            j.value(std::uint64_t{channel->colors[i]});
        j.endArray();
    }
    j.endObject();
    ctx.out << j.str() << '\n';
    store.close();
    return 0;
}

} // namespace vxo::cli
