// Commands about where a sequence's channels go.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "output/UniverseRows.h"
#include "store/EffectStore.h"
#include "support/Json.h"

namespace vxo::cli {

namespace {

std::string_view colourName(RowStatus s) {
    switch (s) {
    case RowStatus::Ready:
        return "green";
    case RowStatus::Problem:
        return "red";
    default:
        return "none";
    }
}

} // namespace

int runUniverses(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (args.positionals().size() != 1 || !args.unknown({}).empty()) {
        ctx.err << "usage: vxo-cli universes SEQ.vxo\n";
        return 2;
    }
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[0]))
        return 1;
    const UniverseScan scan = scanUniverses(ctx.session.channels(), ctx.session.tables().universes);
    if (scan.tooMany)
        ctx.prompts.message(kTooManyUniversesMessage);
    if (scan.missing)
        ctx.prompts.message(kChannelMissingMessage);
    JsonWriter j;
    j.beginObject().key("rows").beginArray();
    for (const UniverseRow& r : scan.rows)
        j.beginObject()
            .member("universe", unsigned{r.universe})
            .member("channels", unsigned{r.channels})
            .member("start", unsigned{r.start})
            .member("end", unsigned{r.end})
            .member("transport", r.transport)
            .member("protocol", r.protocol)
            .member("status", r.statusText())
            .member("statusColour", colourName(r.status))
            .member("problem", r.problem)
            .member("active", r.active)
            .member("info", r.info)
            .member("usb", r.serial)
            .member("multiDmxGroup", unsigned{r.multiDmxGroup})
            .endObject();
    j.endArray().endObject();
    ctx.out << j.str() << '\n';
    store.close();
    return 0;
}

} // namespace vxo::cli
