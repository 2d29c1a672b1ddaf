#include "Commands.h"

#include "Args.h"

#include <cstdio>

namespace vxo::cli {

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"folders", "", "make the home folder and its subfolders; print them as JSON", &runFolders},
    };
    return table;
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

int runFolders(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (!args.positionals().empty() || !args.unknown({}).empty()) {
        ctx.err << "usage: vxo-cli folders\n";
        return 2;
    }
    if (!ctx.session.createHomeFolders()) {
        ctx.err << "Unable to create the folders below " << ctx.session.homeFolder().string() << '\n';
        return 1;
    }
    ctx.out << "{\"home\":" << jsonString(ctx.session.homeFolder().string());
    for (std::string_view sub : kHomeSubfolders)
        ctx.out << ',' << jsonString(sub) << ':' << jsonString(ctx.session.homeSubfolder(sub).string());
    ctx.out << "}\n";
    return 0;
}

} // namespace vxo::cli
