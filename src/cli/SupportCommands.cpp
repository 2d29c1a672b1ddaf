// Support services without a window: the crash test, mailing left-over crash reports, and the
// update check.
#include "Args.h"
#include "Commands.h"

#include "desk/CrashReports.h"
#include "desk/SupportSettings.h"
#include "desk/UpdateCheck.h"
#include "support/CrashHandler.h"
#include "support/Json.h"

namespace vxo::cli {

namespace {

void jsonList(std::ostream& out, const std::vector<std::string>& items) {
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i)
        out << (i ? "," : "") << JsonWriter::quote(items[i]);
    out << ']';
}

} // namespace

int runCrashTest(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    const auto& kinds = args.positionals();
    if (kinds.size() != 1 || !args.unknown({}).empty() ||
        (kinds[0] != "segv" && kinds[0] != "intdiv" && kinds[0] != "ill" && kinds[0] != "stack")) {
        ctx.err << "usage: vxo-cli crash-test segv|intdiv|ill|stack\n";
        return 2;
    }
    ctx.err.flush();
    crashOnPurpose(kinds[0]);
    ctx.err << "vxo-cli: the fault did not happen\n";
    return 1;
}

int runSendReports(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (!args.error().empty() || !args.positionals().empty() || !args.unknown({"reason"}).empty()) {
        ctx.err << "usage: vxo-cli [--yes] send-reports [--reason TEXT]\n";
        return 2;
    }
    const SupportSettings settings = loadSupportSettings();
    CurlMailer mailer;
    const ReportSending r = sendLeftOverReports(ctx.session.homeFolder(), args.option("reason").value_or(""),
                                                settings.mail, mailer, ctx.prompts);
    if (r.error)
        ctx.err << "vxo-cli: " << *r.error << '\n';
    ctx.out << "{\"reports\":" << r.found << ",\"sent\":" << (r.sent ? JsonWriter::quote(*r.sent) : "null")
            << ",\"deleted\":";
    jsonList(ctx.out, r.deleted);
    ctx.out << ",\"kept\":";
    jsonList(ctx.out, r.kept);
    ctx.out << "}\n";
    return r.error ? 1 : 0;
}

int runUpdateCheck(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {"silent"});
    if (!args.error().empty() || !args.positionals().empty() || !args.unknown({"silent"}).empty()) {
        ctx.err << "usage: vxo-cli [--yes] update-check [--silent]\n";
        return 2;
    }
    const bool silent = args.has("silent");
    const SupportSettings settings = loadSupportSettings();
    CurlFtpLister ftp(silent ? kSilentCheckTimeout : kMenuCheckTimeout);
    const UpdateOutcome o =
        checkForUpdate(silent ? UpdateMode::Silent : UpdateMode::Menu, settings, ftp, ctx.prompts);
    if (!o.configured)
        ctx.err << "vxo-cli: the update check needs FtpHost, FtpAccount and FtpPassword in [Support] of "
                << windowSettingsFile().string() << '\n';
    const char* result = o.result == UpdateResult::Newer  ? "newer"
                         : o.result == UpdateResult::Same ? "same"
                                                          : "unknown";
    ctx.out << "{\"result\":\"" << result
            << "\",\"message\":" << (o.message ? JsonWriter::quote(*o.message) : "null") << "}\n";
    ctx.out.flush();
    if (o.openPage && !openWebPage(settings.downloadPage))
        ctx.err << "vxo-cli: the download page could not be opened: " << settings.downloadPage << '\n';
    return o.listed ? 0 : 1;
}

} // namespace vxo::cli
