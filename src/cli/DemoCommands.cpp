// The demo sequence the desktop opens on a first run.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "desk/DemoSequence.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <filesystem>

namespace vxo::cli {

// Builds the demo sequence at the path made absolute against the working folder, with no progress
// output. It returns 2 for wrong arguments and 1 when makeDemoSequence fails, and on success it
// prints the absolute path on out. The store is closed in both cases.
int runDemo(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (args.positionals().size() != 1 || !args.unknown({}).empty()) {
        ctx.err << "usage: vxo-cli demo SEQ.vxo\n";
        return 2;
    }
    const std::filesystem::path path = std::filesystem::absolute(args.positionals()[0]).lexically_normal();
    EffectStore& store = ctx.app.store();
    NoProgress progress;
    const bool made = makeDemoSequence(ctx.session, store, progress, path);
    store.close();
    if (!made)
        return 1;
    ctx.out << path.string() << '\n';
    return 0;
}

} // namespace vxo::cli
