// Commands over the display groups of a sequence.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "channels/DisplayGroups.h"
#include "store/EffectStore.h"
#include "support/Json.h"

namespace vxo::cli {

int runGroup(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {"show-members"});
    if (args.positionals().size() != 1 || !args.unknown({"activate", "show-members"}).empty() ||
        !args.option("activate") || args.option("activate")->empty()) {
        ctx.err << "usage: vxo-cli group SEQ.vxo --activate NAME [--show-members]\n";
        return 2;
    }
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[0]))
        return 1;
    GridRows grid;
    grid.showMembers = args.has("show-members");
    bool ok = false;
    {
        // Activation refreshes segment parents, adding mismatch effects to the store; the
        // sequence is not saved here, so they are rolled back rather than left orphaned.
        EffectStore::Batch unsaved(store);
        ok = activateGroup(ctx.session, store, grid, *args.option("activate"));
    }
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
