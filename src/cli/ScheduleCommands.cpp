// The weekly show schedule without a window: what it would play, day by day.
#include "Args.h"
#include "Commands.h"
#include "show/ScheduleSimulator.h"
#include "support/DateTime.h"

#include <cstdio>

namespace vxo::cli {

namespace {

constexpr std::string_view kUsage = "usage: vxo-cli schedule simulate --from YYYY-MM-DD[THH:MM[:SS]] --days N\n";

// "2026-12-14", "2026-12-14T21:00" or "2026-12-14T21:00:30": day number and second of the day.
std::optional<std::pair<int, int>> parseFrom(const std::string& s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    char sep = 0;
    int used = 0;
    // Each %n records how far parsing got after an accepted shape and does not count in the return
    // value. A bare date gives n 3 and used 10, hours and minutes give n 6 and used 16, and with
    // seconds n is 7 and used 19.
    const int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &y, &mo, &d, &used, &sep, &h, &mi, &used,
                              &se, &used);
    const bool shapeOk = (n == 3) || ((n == 6 || n == 7) && (sep == 'T' || sep == ' '));
    // used must reach the end of the string, so trailing text is refused; the separator may be 'T'
    // or a space.
    if (!shapeOk || static_cast<std::size_t>(used) != s.size() || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    if (y < 1940 || y > 2200)
        return std::nullopt;
    const int day = dayNumber(y, mo, d);
    // dayNumber gives 0 for a date it cannot number, and that date is refused.
    if (day == 0)
        return std::nullopt;
    // Seconds of the day: 21:00:30 gives 21·3600 + 0·60 + 30 = 75630.
    return std::pair{day, h * 3600 + mi * 60 + se};
}

} // namespace

int runSchedule(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    const auto& pos = args.positionals();
    if (pos.size() != 1 || pos[0] != "simulate" || !args.error().empty() || !args.unknown({"from", "days"}).empty() ||
        !args.option("from") || !args.option("days")) {
        ctx.err << kUsage;
        return 2;
    }
    const auto from = parseFrom(*args.option("from"));
    int days = 0;
    // from is tested only after days has parsed, so either failure gives the same message and exit
    // code 2.
    if (std::sscanf(args.option("days")->c_str(), "%d", &days) != 1 || days < 1 || days > 366 || !from) {
        ctx.err << "The start must be a date (YYYY-MM-DD, optionally THH:MM) and the days 1 to 366\n";
        return 2;
    }
    ShowScheduleTable grid{};
    // A missing schedule file and an unreadable one both end with 1, each with its own message.
    switch (readSchedule(scheduleFile(ctx.session.homeFolder()), grid)) {
    case ScheduleRead::Missing:
        ctx.err << "No " << kScheduleFileName << " in " << ctx.session.homeFolder().string() << '\n';
        return 1;
    case ScheduleRead::Unparsable:
        ctx.err << kScheduleOpenError << '\n';
        return 1;
    case ScheduleRead::Read:
        break;
    }
    // The grid read from the file is packed and run forward from the start day and second for the
    // given number of days, printing one line per change.
    for (const auto& c : simulateSchedule(packSchedule(grid), from->first, from->second, days))
        ctx.out << describeScheduleChange(c) << '\n';
    return 0;
}

} // namespace vxo::cli
