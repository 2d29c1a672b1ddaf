// Commands over the display groups of a sequence.
#include "Args.h"
#include "Commands.h"
#include "channels/DisplayGroups.h"
#include "seqfile/SequenceFile.h"
#include "store/EffectStore.h"
#include "support/Json.h"
#include "support/Progress.h"

#include <filesystem>

namespace vxo::cli {

int runGroup(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {"show-members"});
    if (args.positionals().size() != 1 || !args.unknown({"activate", "show-members"}).empty() ||
        !args.option("activate") || args.option("activate")->empty()) {
        ctx.err << "usage: vxo-cli group SEQ.vxo --activate NAME [--show-members]\n";
        return 2;
    }
    EffectStore store(ctx.prompts);
    NoProgress progress;
    if (!openSequence(ctx.session, store, progress,
                      std::filesystem::absolute(args.positionals()[0]).lexically_normal().string()))
        return 1;
    GridRows grid;
    grid.showMembers = args.has("show-members");
    const bool ok = activateGroup(ctx.session, store, grid, *args.option("activate"));
    store.close();
    if (!ok)
        return 1;
    JsonWriter j;
    j.beginArray();
    for (GuidKey k : grid.rows)
        j.guid(k);
    j.endArray();
    ctx.out << j.str() << '\n';
    return 0;
}

} // namespace vxo::cli
