// "library": effect and layout libraries in the Library folder below the home folder.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "editor/Renderer.h"
#include "library/LibraryAdd.h"
#include "library/LibraryCatalog.h"
#include "library/LibraryFile.h"
#include "library/LibraryInsert.h"
#include "library/LibraryLoad.h"
#include "seqfile/SequenceFile.h"
#include "store/EffectStore.h"
#include "support/Json.h"
#include "support/Progress.h"

#include <charconv>
#include <filesystem>

namespace vxo::cli {

namespace {

// Usage text shown by usage(); every subcommand falls back to it when its words or options do not
// fit.
constexpr const char* kLibraryUsage =
    "usage: vxo-cli library COMMAND ...\n"
    "  make NAME                                   (an empty library; replacing one needs --yes)\n"
    "  list [LIB]                                  (every library's rows, or one library's, as JSON)\n"
    "  add-layout LIB --sequence SEQ --description TEXT\n"
    "  add-group LIB --sequence SEQ --description TEXT --rows A-B --cells C-D [--display-group NAME]\n"
    "  insert LIB --sequence SEQ --key KEY --row R --cell C [--display-group NAME]   (saves SEQ)\n"
    "  load-layout LIB --layout KEY --out SEQ [--song FILE | --silence MS] [--existing merge|keep]\n"
    "        (a new SEQ needs --song or --silence; one with channels needs --existing)\n"
    "LIB is a library's name in the Library folder (\".vxoLIB\" may be left off); KEY is an element's\n"
    "key as listed; rows and cells count from 0.\n";

// Prints the optional reason, then the whole usage text, and returns 2, which is the exit code for
// malformed arguments; failures after parsing return 1.
int usage(Context& ctx, std::string_view why = {}) {
    if (!why.empty())
        ctx.err << "vxo-cli library: " << why << '\n';
    ctx.err << kLibraryUsage;
    return 2;
}


// The extension is appended only when missing, and only the filename part is kept, so "sub/x" and
// "x.vxoLIB" both resolve to x.vxoLIB directly inside the Library folder below the home folder.
std::filesystem::path libraryPath(Context& ctx, const std::string& name) {
    std::string file = name;
    if (!file.ends_with(kLibraryExtension))
        file += kLibraryExtension;
    return libraryFolder(ctx.session.homeFolder()) / std::filesystem::path(file).filename();
}

// Text for the JSON "kind" member; the empty string after the switch covers a value outside the
// three enumerators.
std::string kindName(LibraryRow::Kind k) {
    switch (k) {
    case LibraryRow::Kind::Library:
        return "library";
    case LibraryRow::Kind::Layout:
        return "layout";
    case LibraryRow::Kind::EffectGroup:
        return "group";
    }
    return "";
}

// Every row gets kind, library and description; layouts and groups also get their key; only effect
// groups add resolution, channel count and length, each numeric value paired with its text form.
void writeRows(JsonWriter& j, const std::vector<LibraryRow>& rows) {
    j.beginArray();
    for (const LibraryRow& r : rows) {
        j.beginObject()
            .member("kind", kindName(r.kind))
            .member("library", r.fileName)
            .member("description", r.description);
        if (r.kind != LibraryRow::Kind::Library)
            j.key("key").guid(r.key);
        if (r.kind == LibraryRow::Kind::EffectGroup)
            j.member("resolution", unsigned{r.resolution})
                .member("resolutionText", r.resolutionText)
                .member("channels", r.channels)
                .member("length", r.length)
                .member("lengthText", r.lengthText);
        j.endObject();
    }
    j.endArray();
}

// Takes exactly "make NAME" with no options. makeLibrary consults ctx.prompts about replacing an
// existing file: Declined gets an explanatory message here, while Failed returns 1 with no message
// of its own.
int make(Context& ctx, const Args& args) {
    if (args.positionals().size() != 2 || !args.unknown({}).empty())
        return usage(ctx);
    const auto folder = libraryFolder(ctx.session.homeFolder());
    switch (makeLibrary(folder, args.positionals()[1], ctx.prompts)) {
    case MakeLibraryResult::Made:
        break;
    case MakeLibraryResult::Declined:
        ctx.err << "vxo-cli library: the library exists and was kept (--yes replaces it)\n";
        return 1;
    case MakeLibraryResult::Failed:
        return 1;
    }
    // The reported name and path are built with libraryFileName from the raw NAME, not with
    // libraryPath.
    JsonWriter j;
    j.beginObject()
        .member("library", libraryFileName(args.positionals()[1]))
        .member("path", (folder / libraryFileName(args.positionals()[1])).string())
        .endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

// With a LIB, lists that one file; without one, browseLibraries gathers every library's rows. A
// second name or any option is a usage error.
int list(Context& ctx, const Args& args) {
    if (args.positionals().size() > 2 || !args.unknown({}).empty())
        return usage(ctx);
    std::vector<LibraryRow> rows;
    if (args.positionals().size() == 2) {
        const auto file = libraryPath(ctx, args.positionals()[1]);
        // A missing file is reported with its resolved path before listLibrary is tried, so a typo
        // is not shown as a parse error.
        if (!std::filesystem::exists(file)) {
            ctx.err << "vxo-cli library: no library " << file.string() << '\n';
            return 1;
        }
        LibraryListing l = listLibrary(file);
        // A nonzero parseError goes through the prompts with its code and the file name, and
        // nothing is printed on stdout.
        if (l.parseError != 0) {
            ctx.prompts.message("Error " + std::to_string(l.parseError) + " Parsing Library File " +
                                file.filename().string());
            return 1;
        }
        rows = std::move(l.rows);
    } else {
        rows = browseLibraries(libraryFolder(ctx.session.homeFolder()), ctx.prompts);
    }
    JsonWriter j;
    writeRows(j, rows);
    ctx.out << j.str() << '\n';
    return 0;
}

// The sequence given with --sequence, opened; false (after saying why) when it cannot be.
bool openSequenceOption(Context& ctx, const Args& args) {
    // An absent or empty --sequence prints the usage text; the caller turns the false into its own
    // exit code.
    const auto seq = args.option("sequence");
    if (!seq || seq->empty()) {
        usage(ctx, "--sequence SEQ is needed");
        return false;
    }
    // A sequence that loads but has no channels is refused and its store closed again, so every
    // caller that gets true has an open store and at least one channel.
    if (!loadForCommand(ctx, ctx.app.store(), *seq))
        return false;
    if (ctx.session.channels().empty()) {
        ctx.prompts.message(kNoSequenceLoaded);
        ctx.app.store().close();
        return false;
    }
    return true;
}

// A missing option counts as "", and anything of two characters or fewer is rejected; for example
// "ab" fails while "abc" passes.
std::optional<std::string> description(Context& ctx, const Args& args) {
    const std::string d = args.option("description").value_or("");
    if (d.size() <= 2) {
        ctx.prompts.message(kDescriptionMissing);
        return std::nullopt;
    }
    return d;
}

// Shared tail of add-layout and add-group. The store is closed on both outcomes before anything is
// reported; on success the library file name, kind and new key are printed as JSON.
int added(Context& ctx, bool ok, const std::filesystem::path& lib, GuidKey key, std::string_view kind) {
    ctx.app.store().close();
    if (!ok)
        return 1;
    JsonWriter j;
    j.beginObject()
        .member("library", lib.filename().string())
        .member("kind", kind)
        .key("key")
        .guid(key)
        .endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

// The description is checked before the sequence is opened, so a bad description never opens the
// store.
int addLayout(Context& ctx, const Args& args) {
    if (args.positionals().size() != 2 || !args.unknown({"sequence", "description"}).empty())
        return usage(ctx);
    const auto desc = description(ctx, args);
    if (!desc)
        return 1;
    const auto lib = libraryPath(ctx, args.positionals()[1]);
    if (!openSequenceOption(ctx, args))
        return 1;
    NoProgress progress;
    // The key is drawn from the session before the add, so the JSON reports the same key that was
    // written to the library.
    const GuidKey key = ctx.session.keys().next();
    const bool ok =
        addLayoutToLibrary(ctx.session, lib, *desc, key, ctx.session.workingFolder(), progress, ctx.prompts);
    return added(ctx, ok, lib, key, "layout");
}

// Checks run in this order: ranges, then description, then opening the sequence, then the box
// against the grid. Only the last of these needs the open store.
int addGroup(Context& ctx, const Args& args) {
    if (args.positionals().size() != 2 ||
        !args.unknown({"sequence", "description", "rows", "cells", "display-group"}).empty())
        return usage(ctx);
    const auto rows = wholeRange(args.option("rows"));
    const auto cells = wholeRange(args.option("cells"));
    if (!rows || !cells)
        return usage(ctx, "--rows A-B and --cells C-D are needed (whole numbers, A <= B)");
    const auto desc = description(ctx, args);
    if (!desc)
        return 1;
    const auto lib = libraryPath(ctx, args.positionals()[1]);
    if (!openSequenceOption(ctx, args))
        return 1;
    EffectStore& store = ctx.app.store();
    const auto grid = commandGridRows(ctx, store, args.option("display-group"));
    // The first ends need no check because wholeRange rejects A greater than B. For example,
    // --rows 2-5 on a grid of 5 rows fails because index 5 is not below size 5; cells are compared
    // with the sequence's numberOfTimeCells.
    if (!grid || rows->second >= grid->size() ||
        cells->second >= ctx.session.document().numberOfTimeCells()) {
        ctx.err << "vxo-cli library: the box reaches past the grid's rows or the sequence's cells\n";
        store.close();
        return 1;
    }
    EffectGroupBox box;
    // Each grid row in the range must resolve to a channel by its key. The first row without one
    // aborts the whole add and closes the store.
    for (std::uint32_t r = rows->first; r <= rows->second; ++r) {
        const RawChan* c = ctx.session.channels().findByKey((*grid)[r]);
        if (!c) {
            ctx.err << "vxo-cli library: row " << r << " has no channel\n";
            store.close();
            return 1;
        }
        box.rows.push_back(c);
    }
    box.firstCell = cells->first;
    box.lastCell = cells->second;
    const GuidKey key = ctx.session.keys().next();
    const bool ok = addEffectGroupToLibrary(ctx.session, store, lib, box, *desc, key, ctx.prompts);
    return added(ctx, ok, lib, key, "group");
}

int insert(Context& ctx, const Args& args) {
    if (args.positionals().size() != 2 ||
        !args.unknown({"sequence", "key", "row", "cell", "display-group"}).empty())
        return usage(ctx);
    // --key is read with wholeNumber, while row and cell use wholeNumber32; any of the three
    // missing or malformed is a usage error.
    const auto key = wholeNumber(args.option("key"));
    const auto row = wholeNumber32(args.option("row"));
    const auto cell = wholeNumber32(args.option("cell"));
    if (!key || !row || !cell)
        return usage(ctx, "--key, --row and --cell take whole numbers");
    const auto lib = libraryPath(ctx, args.positionals()[1]);
    if (!openSequenceOption(ctx, args))
        return 1;
    EffectStore& store = ctx.app.store();
    // The browser's own checks: the group must be listed and of the sequence's resolution.
    LibraryBrowserModel browser(lib.parent_path(), LibraryBrowserModel::Mode::EffectGroup,
                                ctx.session.document().h_Resolution25MsecUnits, ctx.prompts);
    // Every listed row whose key and file name both match is clicked. If nothing matches, nothing
    // is clicked, and browser.ok() then decides through the browser's own prompts.
    for (std::size_t i = 0; i < browser.rows().size(); ++i)
        if (browser.rows()[i].key == *key && browser.rows()[i].fileName == lib.filename().string())
            browser.click(i);
    if (!browser.ok()) {
        store.close();
        return 1;
    }
    // The grid is resolved only after the browser accepts the group, so a refused group never
    // reaches the display-group lookup.
    const auto grid = commandGridRows(ctx, store, args.option("display-group"));
    if (!grid) {
        ctx.err << "vxo-cli library: no such display group, or it has no rows\n";
        store.close();
        return 1;
    }
    Renderer renderer(ctx.session, store);
    // The pending insert takes its key and channel count from the browser's choice rather than
    // from --key, so the inserted group is exactly the one that passed its checks.
    const PendingInsert pending{lib, browser.choice()->key, browser.choice()->channels};
    const InsertOutcome out = insertEffectGroup(ctx.session, store, renderer, *grid, pending, *row, *cell);
    NoProgress progress;
    // The sequence is saved only when insertEffectGroup reports done; the store is closed whether
    // or not the save happened.
    const bool saved = out.done && saveSequence(ctx.session, store, progress) == SaveResult::Saved;
    store.close();
    if (!saved)
        return 1;
    // inserted and clipped are the counts from InsertOutcome, widened to 64 bits for the JSON
    // writer.
    JsonWriter j;
    j.beginObject()
        .member("inserted", static_cast<std::uint64_t>(out.inserted))
        .member("clipped", static_cast<std::uint64_t>(out.clipped))
        .member("saved", true)
        .endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

int loadLayoutCommand(Context& ctx, const Args& args) {
    if (args.positionals().size() != 2 ||
        !args.unknown({"layout", "out", "song", "silence", "existing"}).empty())
        return usage(ctx);
    // Every argument check below runs before any file is touched, so a usage error never creates
    // or changes a sequence.
    const auto layout = wholeNumber(args.option("layout"));
    const auto out = args.option("out");
    const auto existing = args.option("existing");
    if (!layout || !out || out->empty())
        return usage(ctx, "--layout KEY and --out SEQ are needed");
    if (args.has("song") && args.has("silence"))
        return usage(ctx, "--song and --silence do not go together");
    if (existing && *existing != "merge" && *existing != "keep")
        return usage(ctx, "--existing takes merge or keep");
    const auto lib = libraryPath(ctx, args.positionals()[1]);
    // Whether --out exists decides the path. A new sequence is first made by runNew from words
    // built like its own command line, for example {"show.vxo", "--silence", "60000"}; an existing
    // one may not be given --song or --silence.
    const bool isNew = !std::filesystem::exists(*out);
    if (isNew) {
        if (!args.has("song") && !args.has("silence"))
            return usage(ctx, "a new sequence needs --song FILE or --silence MS");
        std::vector<std::string> words{*out};
        for (const char* o : {"song", "silence"})
            if (auto v = args.option(o)) {
                words.push_back(std::string("--") + o);
                words.push_back(*v);
            }
        if (const int rc = runNew(ctx, words); rc != 0)
            return rc;
    } else if (args.has("song") || args.has("silence")) {
        return usage(ctx, "--song and --silence are for a new sequence; " + *out + " exists");
    }
    EffectStore& store = ctx.app.store();
    // A sequence just made is still the open one: only its store was closed.
    const bool open = isNew ? store.open(ctx.session.sequenceFolder(), ctx.session.baseName())
                            : loadForCommand(ctx, store, *out);
    if (!open)
        return 1;
    Session& session = ctx.session;
    // Used for every failure once the store is open, so the store is closed on each of those
    // exits.
    auto fail = [&] {
        store.close();
        return 1;
    };
    if (!songReadyForLayout(session))
        return fail();
    // Merge is kept when the sequence has no channels of its own. When it has some, --existing is
    // required, and only "keep" selects Keep.
    ExistingChannels mode = ExistingChannels::Merge;
    if (hasOwnChannels(session)) {
        if (!existing) {
            ctx.err << "vxo-cli library: " << *out
                    << " has channels: say --existing merge (add the layout's channels missing by name) or "
                       "--existing keep (add none)\n";
            return fail();
        }
        mode = *existing == "keep" ? ExistingChannels::Keep : ExistingChannels::Merge;
    }
    // The counts are taken before the load so the JSON can report the difference; for example, 10
    // channels before and 24 after gives channelsAdded 14.
    const std::size_t before = session.channels().size();
    const std::size_t groupsBefore = session.tables().groups.size();
    NoProgress progress;
    if (!loadLayout(session, lib, *layout, mode, progress))
        return fail();
    if (saveSequence(session, store, progress) != SaveResult::Saved) {
        ctx.err << "vxo-cli library: the sequence could not be saved\n";
        return fail();
    }
    store.close();
    JsonWriter j;
    // The sequence path is printed absolute and lexically normalised, so a relative --out such as
    // ./a/../show.vxo is reported in full form.
    j.beginObject()
        .member("sequence", std::filesystem::absolute(*out).lexically_normal().string())
        .member("channelsAdded", static_cast<std::uint64_t>(session.channels().size() - before))
        .member("groupsAdded", static_cast<std::uint64_t>(session.tables().groups.size() - groupsBefore))
        .endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

} // namespace

// Args is given no flag names. The subcommand stays as positionals()[0], which is why each handler
// expects two positionals; an unknown subcommand gets the usage text and exit 2.
int runLibrary(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (!args.error().empty())
        return usage(ctx, args.error());
    if (args.positionals().empty())
        return usage(ctx);
    const std::string& what = args.positionals()[0];
    if (what == "make")
        return make(ctx, args);
    if (what == "list")
        return list(ctx, args);
    if (what == "add-layout")
        return addLayout(ctx, args);
    if (what == "add-group")
        return addGroup(ctx, args);
    if (what == "insert")
        return insert(ctx, args);
    if (what == "load-layout")
        return loadLayoutCommand(ctx, args);
    return usage(ctx);
}

} // namespace vxo::cli
