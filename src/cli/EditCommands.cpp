// "edit": the grid's editing commands run headless on a saved sequence.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "channels/DisplayGroups.h"
#include "editor/CustomGroups.h"
#include "editor/EffectCommands.h"
#include "editor/EffectEditor.h"
#include "editor/GridEditor.h"
#include "editor/Ranmar.h"
#include "editor/Renderer.h"
#include "store/EffectStore.h"
#include "support/Json.h"
#include "support/Progress.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vxo::cli {

namespace {

// Shown after every usage error of edit; the checks in runEdit enforce what it describes.
constexpr const char* kEditUsage =
    "usage: vxo-cli edit SEQ.vxo COMMAND [--display-group NAME] [options]\n"
    "  place --channel NAME --cell C --length N (--ramp-up | --ramp-down | --level L) [--color RRGGBB]\n"
    "        (refused where any effect lies under it)\n"
    "  copy --rows A-B --cells C-D --to-row R --to-cell C\n"
    "        (replaces what lies under each pasted effect: effects starting there are removed, one\n"
    "        begun before is cut to end where it begins; refused over a protected effect)\n"
    "  delete --rows A-B --cells C-D\n"
    "  copy-channels --rows A-B --to-row R     (whole channels, every cell; replaces as copy does)\n"
    "  remove-all --rows A-B                   (every unprotected effect of the rows)\n"
    "  chase --rows A-B --cells C-D --colors RRGGBB,RRGGBB [--vertical]\n"
    "  group --name G --rows A-B --cells C-D --mode butted|period|random|chase [--seed S] [--period P]\n"
    "        [--coverage PERCENT] [--intensity MIN-MAX]   (no copy is laid over any effect)\n"
    "  define-group --name G --elements TYPE:LENGTH[:VALUE[:VALUE]],...   (Ramp_Up:4:0:100, Level:3:80,\n"
    "        Ramp_Down:4:100:0, Specific:2:128)\n"
    "Rows are the rows of the grid (the display group's: --display-group, else the active one, else\n"
    "every active channel in order), and\n"
    "rows and cells count from 0.\n";


// RRGGBB as typed, to the channels' 0x00BBGGRR.
std::optional<std::uint32_t> rgb(std::string_view text) {
    // Only exactly six characters are parsed, so "FFF" and "#FFFFFF" are refused before parsing.
    if (text.size() != 6)
        return std::nullopt;
    std::uint32_t v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + 6, v, 16);
    // The whole text must be hex digits; a stray character such as "FF00G0" stops from_chars early
    // and fails the end-pointer check.
    if (ec != std::errc() || p != text.data() + 6)
        return std::nullopt;
    // Swaps the red and blue bytes: "FF8000" parses to 0xFF8000 and becomes 0x0080FF, with green
    // left in the middle.
    return ((v & 0xFF) << 16) | (v & 0x00FF00) | ((v >> 16) & 0xFF);
}

// Returns nullopt for a missing option, for text that is not entirely a number, and for values
// outside 0..100. The negated comparison also rejects a parsed NaN.
std::optional<float> percent(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    float v = 0;
    const auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || p != text->data() + text->size() || !(v >= 0.0f && v <= 100.0f))
        return std::nullopt;
    return v;
}

// Inverse of rgb: the low byte prints first, so 0x0080FF gives "FF8000". Each value is masked to
// one byte, so six digits and the terminator fit the 8-byte buffer.
std::string rgbText(std::uint32_t c) {
    char out[8];
    std::snprintf(out, sizeof out, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return out;
}

// "Ramp_Up:4:0:100,Level:3:80,...".
bool parseElements(const std::string& text, std::vector<TemplateEditorModel::Row>& out) {
    // Items are split on commas and fields on colons, with each piece of text taken as written.
    // Each element becomes a row appended to out, which is expected to be empty on entry.
    std::size_t at = 0;
    // Using <= means the text after the last comma is always parsed, so an empty string or a
    // trailing comma yields an item [""] with one part and fails.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        std::vector<std::string> parts;
        // Empty fields are kept as well: "Level:3:" gives the parts Level, 3 and "", and the empty
        // value then fails as a percentage.
        for (std::size_t p = 0; p <= item.size();) {
            const std::size_t colon = std::min(item.find(':', p), item.size());
            parts.push_back(item.substr(p, colon - p));
            p = colon + 1;
        }
        if (parts.size() < 2)
            return false;
        TemplateEditorModel::Row r;
        r.type = parts[0];
        const auto length = wholeNumber(parts[1]);
        // Lengths above 65535 are refused here. Whether 0 is allowed is left to wholeNumber and
        // the model's own validation.
        if (!length || *length > 65535)
            return false;
        r.length = static_cast<std::int64_t>(*length);
        std::vector<float> values;
        // Every value is parsed as a percentage. A failure is tolerated only for Specific, whose
        // value is read again as a whole number: "Specific:2:128" pushes 0 here because 128 is out
        // of range, and 383 then reads 128.
        for (std::size_t i = 2; i < parts.size(); ++i) {
            const auto v = percent(parts[i]);
            if (!v && r.type != "Specific")
                return false;
            values.push_back(v.value_or(0));
        }
        // A type not named here keeps only its type and length; any values it carries must still
        // parse as percentages but are not stored.
        if (r.type == "Ramp_Up" || r.type == "Ramp_Down") {
            if (values.size() != 2)
                return false;
            r.start = values[0];
            r.end = values[1];
        } else if (r.type == "Level") {
            if (values.size() != 1)
                return false;
            r.level = values[0];
        } else if (r.type == "Specific") {
            // Specific takes exactly one value. Anything larger than 100000 is clamped to 100000
            // rather than refused.
            const auto v = parts.size() == 3 ? wholeNumber(parts[2]) : std::nullopt;
            if (!v)
                return false;
            r.specific = static_cast<std::int64_t>(std::min<std::uint64_t>(*v, 100000));
        }
        // Rows are numbered from 1 in the order written.
        r.reorder = static_cast<std::int64_t>(out.size()) + 1;
        out.push_back(r);
        // After the last item comma equals text.size(), so at moves past the end and the loop
        // stops.
        at = comma + 1;
    }
    return !out.empty();
}

// Describes an undo step as JSON: one object per changed row, then counts of the records changed.
// A null step gives an empty "rows" array and three zero counts.
void writeChanges(JsonWriter& j, Session& session, const UndoStep* step) {
    j.key("rows").beginArray();
    std::uint64_t added = 0, rewritten = 0, removed = 0;
    if (step) {
        for (const RowChange& rc : step->rows) {
            const RawChan* c = session.channels().findByKey(rc.channel);
            // A channel key missing from the table is still listed, with an empty name.
            j.beginObject().member("channel", c ? c->name : std::string()).key("key").guid(rc.channel);
            if (!rc.keys.empty()) {
                // "placed" lists each change's after key and "cleared" its before key, skipping
                // zero keys. A cell whose effect was replaced appears in both lists.
                auto list = [&](std::string_view name, bool placed) {
                    j.key(name).beginArray();
                    for (const KeyChange& k : rc.keys)
                        if (const GuidKey key = placed ? k.after : k.before; key != 0)
                            j.beginObject().member("cell", k.cell).key("key").guid(key).endObject();
                    j.endArray();
                };
                list("placed", true);
                list("cleared", false);
            }
            if (rc.color)
                j.member("color", rgbText(rc.color->second));
            // The range is inclusive: levelsFrom 10 with 5 values after the change gives levelsTo
            // 14.
            if (!rc.levelsAfter.empty())
                j.member("levelsFrom", rc.levelsFrom)
                    .member("levelsTo",
                            rc.levelsFrom + static_cast<std::uint32_t>(rc.levelsAfter.size()) - 1);
            j.endObject();
        }
        // A record with no before state counts as added, one with no after state as deleted, and
        // one with both as rewritten.
        for (const RecordChange& r : step->records) {
            if (!r.before)
                ++added;
            else if (!r.after)
                ++removed;
            else
                ++rewritten;
        }
    }
    j.endArray();
    j.key("records")
        .beginObject()
        .member("added", added)
        .member("rewritten", rewritten)
        .member("deleted", removed);
    j.endObject();
}

} // namespace

std::optional<std::vector<GuidKey>> commandGridRows(Context& ctx, EffectStore& store,
                                                    std::optional<std::string> displayGroup) {
    Session& session = ctx.session;
    // A named group wins. Without one, the document's active group is used unless its name is
    // empty.
    if (!displayGroup && !session.document().h_WhichViewableWorkGroupIsActive.empty())
        displayGroup = session.document().h_WhichViewableWorkGroupIsActive;
    std::vector<GuidKey> grid;
    if (displayGroup) {
        GridRows view;
        // Activation may add mismatch records; they are saved with the command's changes.
        if (!activateGroup(session, store, view, *displayGroup) || view.rows.empty())
            return std::nullopt;
        return view.rows;
    }
    // Only when no group applies: active channels in table order. The list may be empty, which is
    // still a value and not nullopt.
    for (std::size_t i = 0; i < session.channels().size(); ++i)
        if (session.channels()[i].active)
            grid.push_back(session.channels()[i].key);
    return grid;
}

// Returns 2 for any argument error, 1 when the sequence, group, channel or edit fails, and 0 after
// printing a JSON summary on out.
int runEdit(Context& ctx, const std::vector<std::string>& words) {
    // ramp-up, ramp-down and vertical are flags that take no value; every other option reads the
    // next word.
    const Args args(words, {"ramp-up", "ramp-down", "vertical"});
    // Exactly two positionals: the sequence file and the command word.
    if (args.positionals().size() != 2) {
        ctx.err << kEditUsage;
        return 2;
    }
    const std::string& what = args.positionals()[1];
    const auto bad =
        args.unknown({"display-group", "elements", "channel", "cell",  "length", "ramp-up",  "ramp-down",
                      "level",         "color",    "rows",    "cells", "to-row", "to-cell",  "colors",
                      "vertical",      "name",     "mode",    "seed",  "period", "coverage", "intensity"});
    if (!bad.empty()) {
        ctx.err << "vxo-cli edit: unknown option --" << bad.front() << '\n' << kEditUsage;
        return 2;
    }
    // Both ranges are parsed for every command but required only where the checks below demand
    // them.
    const auto rows = wholeRange(args.option("rows"));
    const auto cells = wholeRange(args.option("cells"));
    auto usage = [&](std::string_view why) {
        ctx.err << "vxo-cli edit " << what << ": " << why << '\n' << kEditUsage;
        return 2;
    };
    // Box commands need both ranges; the whole-row commands need only --rows.
    const bool needsBox = what == "copy" || what == "delete" || what == "chase" || what == "group";
    const bool wholeRows = what == "copy-channels" || what == "remove-all";
    if (what != "place" && what != "define-group" && !needsBox && !wholeRows)
        return usage("unknown command");
    if (needsBox && (!rows || !cells))
        return usage("--rows A-B and --cells C-D are needed (whole numbers, A <= B)");
    if (wholeRows && !rows)
        return usage("--rows A-B is needed (whole numbers, A <= B)");
    // Commands without a box get a default SelectionBox, which they do not read.
    const SelectionBox box =
        needsBox ? SelectionBox{rows->first, rows->second, cells->first, cells->second} : SelectionBox{};

    // Everything the options say is checked before the sequence is opened.
    std::optional<std::uint32_t> toRow, toCell, cell, length, seed, period;
    std::optional<float> level, coverage;
    // White is the default when --color is not given, and it reads the same in either byte order.
    std::uint32_t color = 0xFFFFFF, startColor = 0, endColor = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> intensity;
    ExecutionSettings settings;
    std::vector<TemplateEditorModel::Row> elements;
    std::uint16_t kind = 0;
    if (what == "place") {
        cell = wholeNumber32(args.option("cell"));
        length = wholeNumber32(args.option("length"));
        // Each bool adds 0 or 1, so kinds counts the kind options given; exactly one must be
        // present.
        const int kinds = args.has("ramp-up") + args.has("ramp-down") + args.has("level");
        if (!args.option("channel") || !cell || !length || *length == 0 || *length > kMaxEffectLength ||
            kinds != 1)
            return usage(
                "--channel, --cell, --length (1..65535) and one of --ramp-up, --ramp-down, --level L");
        kind = args.has("ramp-up") ? kRampUp : args.has("ramp-down") ? kRampDown : kLevel;
        // The assignment both stores the level and tests it, so level has a value only for kLevel.
        if (kind == kLevel && !(level = percent(args.option("level"))))
            return usage("--level takes a percentage 0..100");
        if (args.has("color")) {
            const auto c = rgb(*args.option("color"));
            if (!c)
                return usage("--color takes RRGGBB in hexadecimal");
            color = *c;
        }
    } else if (what == "copy") {
        toRow = wholeNumber32(args.option("to-row"));
        toCell = wholeNumber32(args.option("to-cell"));
        if (!toRow || !toCell)
            return usage("--to-row and --to-cell are needed");
    } else if (what == "copy-channels") {
        if (!(toRow = wholeNumber32(args.option("to-row"))))
            return usage("--to-row is needed");
    } else if (what == "chase") {
        // The list is split at the first comma only: "FF0000,00FF00,0000FF" leaves "00FF00,0000FF"
        // as the second colour, which is not six characters and is refused.
        const std::string list = args.option("colors").value_or("");
        const auto comma = list.find(',');
        const auto a = comma == std::string::npos ? std::nullopt : rgb(list.substr(0, comma));
        const auto b = comma == std::string::npos ? std::nullopt : rgb(list.substr(comma + 1));
        if (!a || !b)
            return usage("--colors takes two colours RRGGBB,RRGGBB");
        startColor = *a;
        endColor = *b;
    } else if (what == "define-group") {
        if (!args.option("name") || !args.option("elements"))
            return usage("--name and --elements are needed");
        if (!parseElements(*args.option("elements"), elements))
            return usage("--elements takes TYPE:LENGTH[:VALUE[:VALUE]] separated by commas");
    } else if (what == "group") {
        const std::string mode = args.option("mode").value_or("");
        if (!args.option("name") || args.option("name")->empty())
            return usage("--name is needed");
        settings.groupName = *args.option("name");
        // Chase is laid out as butted, with settings.chase marking it.
        if (mode == "butted" || mode == "chase")
            settings.mode = ExecutionSettings::Butted;
        else if (mode == "period")
            settings.mode = ExecutionSettings::Period;
        else if (mode == "random")
            settings.mode = ExecutionSettings::Random;
        else
            return usage("--mode is butted, period, random or chase");
        settings.chase = mode == "chase";
        // A seed of 0 is refused along with text that is not a number.
        if (args.has("seed") && (!(seed = wholeNumber32(args.option("seed"))) || *seed == 0))
            return usage("--seed takes a whole number from 1 on");
        if (args.has("period")) {
            period = wholeNumber32(args.option("period"));
            if (!period)
                return usage("--period takes a whole number of cells");
            settings.period = *period;
        }
        if (args.has("coverage")) {
            coverage = percent(args.option("coverage"));
            if (!coverage)
                return usage("--coverage takes a percentage");
            settings.coverage = *coverage;
        }
        if (args.has("intensity")) {
            intensity = wholeRange(args.option("intensity"));
            // Only the upper bound is checked here. The usage text states that wholeRange expects
            // MIN <= MAX.
            if (!intensity || intensity->second > 100)
                return usage("--intensity takes MIN-MAX, 0..100");
            settings.randomIntensity = true;
            settings.minimum = static_cast<float>(intensity->first);
            settings.maximum = static_cast<float>(intensity->second);
        }
    }

    // Reached only after every option has been checked, so argument errors never open the
    // sequence.
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[0]))
        return 1;
    Session& session = ctx.session;
    // Resolving the group may add mismatch records to the store; they are saved together with the
    // edit.
    const auto gridRows = commandGridRows(ctx, store, args.option("display-group"));
    if (!gridRows) {
        ctx.err << "vxo-cli edit: no such display group, or it has no rows\n";
        store.close();
        return 1;
    }
    const std::vector<GuidKey>& grid = *gridRows;
    // The window's own editing calls, with one step of history: the step says what changed.
    GridEditor editor(session, store, grid, 1);
    Renderer& renderer = editor.renderer();
    // Every active channel is rendered on its own first; pixel planes are rendered in a second
    // pass, after all the others.
    for (std::size_t i = 0; i < session.channels().size(); ++i)
        if (session.channels()[i].active)
            renderer.renderChannelOnly(session.channels()[i]);
    for (std::size_t i = 0; i < session.channels().size(); ++i)
        if (session.channels()[i].active && session.channels()[i].pixelPlane)
            renderer.renderPixelPlane(session.channels()[i]);

    EffectCommands& cmds = editor.commands();
    Ranmar rng;
    // The seed is split into two parts for Ranmar: 100000 gives 100000 % 31328 = 6016 and (100000
    // / 31328) % 30082 = 3. Without --seed the generator is seeded from the session clock, so
    // random groups differ from run to run.
    if (seed)
        rng.seed(static_cast<std::int32_t>(*seed % 31328),
                 static_cast<std::int32_t>((*seed / 31328) % 30082));
    else
        seedFromClock(rng, session.clock());
    NoProgress quiet;
    // Starts as refused, so a command that never reaches its editor call still counts as not done.
    EditOutcome outcome = std::unexpected(EditError::Refused);
    std::string refusal;

    // Defining a group changes only the template tables: no undo step is made, and the sequence is
    // always saved.
    if (what == "define-group") {
        TemplateEditorModel model(session.tables().templates);
        model.name = *args.option("name");
        model.rows = elements;
        auto why = model.validate();
        // validate runs first and apply runs only if it passes. A returned string is the reason
        // for failure.
        if (!why)
            why = model.apply(session.tables().templates, session.keys());
        if (why) {
            ctx.err << "vxo-cli edit define-group: " << *why << '\n';
            store.close();
            return 1;
        }
        NoProgress saving;
        if (saveSequence(session, store, saving) != SaveResult::Saved) {
            ctx.err << "vxo-cli edit: the sequence could not be saved\n";
            store.close();
            return 1;
        }
        JsonWriter j;
        j.beginObject().member("command", what).member("saved", true).member("group", model.name);
        // The reported length is the chain length of the group just stored under this name.
        j.member("length", chainLength(session.tables().templates,
                                       *findGroupSlot(session.tables().templates, model.name)));
        j.endObject();
        ctx.out << j.str() << '\n';
        store.close();
        return 0;
    }
    if (what == "place") {
        RawChan* c = session.channels().findByName(*args.option("channel"));
        if (!c || !c->active) {
            ctx.err << "vxo-cli edit: no such channel\n";
            store.close();
            return 1;
        }
        // The effect must fit both the channel and the document. The sum is formed in 64 bits so
        // that cell + length cannot wrap. With a limit of 100, cell 97 and length 3 end on cell 99
        // and pass, while cell 98 reaches 101 and is refused.
        const std::uint32_t limit = std::min(c->cellCount, session.document().numberOfTimeCells());
        if (std::uint64_t{*cell} + *length > limit)
            refusal = "the effect would reach past the channel's last cell";
        else if (!renderer.effectsOverlapping(*c, *cell, *cell + *length - 1).empty())
            refusal = "refused: the cells already hold an effect (place never covers one)";
        else if (isControlChannel(*c) || c->pixelPlane)
            refusal = "effects are not placed on control channels or pixel planes here";
        else
            outcome = editor.placeEffect(*c, *cell, static_cast<std::uint16_t>(*length), kind, color, level);
    } else if (what == "copy") {
        // The box is copied first; if the copy fails, no paste is tried and the outcome stays
        // refused.
        if (cmds.copy(box))
            outcome = editor.paste(*toRow, *toCell);
    } else if (what == "copy-channels") {
        // Row bounds are left to pasteWholeChannels, unlike remove-all, which checks them here.
        outcome = editor.pasteWholeChannels(rows->first, rows->second, *toRow);
    } else if (what == "remove-all") {
        // Only the upper row is compared with the grid size; rows A-B already guarantee A <= B.
        if (rows->second >= grid.size())
            refusal = "the rows reach past the last row";
        else
            outcome = editor.removeAllEffects(rows->first, rows->second);
    } else if (what == "delete") {
        outcome = editor.deleteBox(box, quiet);
    } else if (what == "chase") {
        outcome = args.has("vertical") ? editor.chaseVertical(box, startColor, endColor)
                                       : editor.chaseHorizontal(box, startColor, endColor, true, false);
        // A message is given only when a vertical chase failed on a box of fewer than 3 rows;
        // other failures exit 1 with nothing printed here.
        if (!outcome && args.has("vertical") && box.rows() < 3)
            refusal = "a vertical chase needs a box of 3 rows or more";
    } else {
        // The only command left by now is "group".
        outcome = editor.customGroup(box, settings, rng);
    }
    const bool done = outcome.has_value();

    if (!refusal.empty())
        ctx.err << "vxo-cli edit " << what << ": " << refusal << '\n';
    // The paste report is printed only after a copy or copy-channels that succeeded, and it goes
    // to err so out keeps only the JSON.
    if (done && (what == "copy" || what == "copy-channels")) {
        const auto& report = cmds.pasteReport();
        if (report.replaced > 0 || report.cut > 0)
            ctx.err << "vxo-cli edit " << what
                    << ": the paste replaced what lay under it: " << report.replaced << " effect(s) removed, "
                    << report.cut << " cut short where the paste begins\n";
        if (report.placeholdersSkipped > 0)
            ctx.err << "vxo-cli edit " << what << ": " << report.placeholdersSkipped
                    << " segment mismatch placeholder(s) not pasted\n";
    }
    if (!done) {
        store.close();
        return 1;
    }
    // A null step means the command changed nothing: the sequence is not saved, "saved" is false,
    // and the change lists are empty.
    const UndoStep* step = outcome->step;
    if (step) {
        if (saveSequence(session, store, quiet) != SaveResult::Saved) {
            ctx.err << "vxo-cli edit: the sequence could not be saved\n";
            store.close();
            return 1;
        }
    }
    JsonWriter j;
    j.beginObject().member("command", what).member("saved", step != nullptr);
    writeChanges(j, session, step);
    j.endObject();
    ctx.out << j.str() << '\n';
    store.close();
    return 0;
}

} // namespace vxo::cli
