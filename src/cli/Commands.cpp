#include "Commands.h"

#include "Args.h"
#include "support/Json.h"

#include <cstdio>

namespace vxo::cli {

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"folders", "", "make the home folder and its subfolders; print them as JSON", &runFolders},
        {"new", "SEQ.vxo (--silence MS | --song FILE.wav|mp3)",
         "create a sequence with a silent track or a song (conversion log on standard output)", &runNew},
        {"import",
         "vixen FILE.vix [--profile FILE.pro] --out SEQ.vxo (--song FILE | --silence MS) [--report] | lor FILE.lms "
         "--out SEQ.vxo (--song FILE | --silence MS) [--resolution 25|50|100] [--report] | labels FILE.txt "
         "--sequence SEQ.vxo --channel NAME [--report]",
         "make a new sequence from a Vixen or Light-O-Rama sequence, or lay an Audacity label track onto a Word "
         "channel; --report prints what came over as JSON",
         &runImport},
        {"info", "SEQ.vxo [--rebuild | --effects-from-file] [--yes]", "print a sequence as JSON", &runInfo},
        {"save-as", "SEQ.vxo NEW.vxo", "write a copy of a sequence under a new name", &runSaveAs},
        {"levels", "SEQ.vxo (--channel NAME | --key KEY) [--from C] [--to C] [--for output|preview]",
         "rebuild all levels and print one channel's levels (and colours) as JSON", &runLevels},
        {"group", "SEQ.vxo --activate NAME [--show-members]",
         "print the grid rows (channel keys, in order) a display group gives", &runGroup},
        {"demo", "SEQ.vxo",
         "make the demo sequence: a short tune, mini trees, an RGB arch and effects on the beat", &runDemo},
        {"purge", "SEQ.vxo --yes", "remove effects no channel uses from the effects database", &runPurge},
        {"edit", "SEQ.vxo place|copy|delete|chase|group|define-group [options]",
         "run a grid editing command on a sequence, save it (with its backup) and print what changed",
         &runEdit, "place copy delete chase copy-channels remove-all define-group group",
         "--display-group --elements --channel --cell --length --ramp-up --ramp-down --level --color --rows "
         "--cells --to-row --to-cell --colors --vertical --name --mode butted|period|random|chase --seed "
         "--period --coverage --intensity"},
        {"song", "filter|play|lengthen|shorten SEQ.vxo [options]",
         "filter, play, lengthen or shorten a sequence's song", &runSong, "filter play lengthen shorten",
         "--mode none|lo|hi|band --order --freq --gain --bandwidth --vocals --both --speed 100|75|50|25 "
         "--from --seconds --ms --cell"},
        {"compile", "SEQ.vxo [--no-curves] [--out FILE]",
         "compile a sequence for the show into ExportIFiles (or FILE), with its song and a .sha256", &runCompile},
        {"idata", "FILE.vxoIdata", "print a compiled show as JSON", &runIdata},
        {"verify", "FILE.vxoIdata", "check a compiled show against its .sha256: \"ok\" or what differs", &runVerify},
        {"universes", "SEQ.vxo", "print the universe manager's rows (Info, status colour, active) as JSON",
         &runUniverses},
        {"playlist", "new NAME --song FILE.vxoIdata [--delay S] ... [--random] | show NAME",
         "write a play list in ExportIFiles, or print one as JSON", &runPlayList, "new show", "--rds-folder"},
        {"schedule", "simulate --from YYYY-MM-DD[THH:MM] --days N",
         "print each moment the weekly show schedule changes what plays", &runSchedule, "simulate"},
        {"play", "SEQ.vxo [--speed S] [--from CELL] [--seconds N] [--trace] [--stats] [--delay U=MS]... [--sync-universe N]",
         "play the song and drive the sequence's universes live (--com N=PATH before it maps a COM port)",
         &runPlay, "", "--speed 100|75|50|25"},
        {"send-test", "SEQ.vxo --all-on", "send one frame with every channel on to each universe", &runSendTest},
        {"library", "make|list|add-layout|add-group|insert|load-layout [LIB] [options]",
         "effect and layout libraries (.vxoLIB in the Library folder): make, list, add a layout or an effect "
         "group from a sequence, insert a group into a sequence, load a layout into a sequence",
         &runLibrary},
        {"faces", "phonemes WORD... | sheet SEQ.vxo --face N --lyrics TEXT | place SEQ.vxo --face N --word-cells A-B ...",
         "singing faces: print words' phonemes as JSON (user's dictionary, CMU dictionary, espeak-ng), put lyrics "
         "into a face's vocal sheet, place words' Word, Mouth and light effects as the Space key does",
         &runFaces, "phonemes sheet place",
         "--cmu --save --timeout --face --lyrics --where top|bottom --word-cells --word --from-word --display-group"},
        {"show", "--playlist NAME.vxoPL [--loops N] | --schedule [--remote] [--debug] [--sync-universe N]",
         "run a show unattended: a play list from ExportIFiles or the weekly schedule, on the controllers and the "
         "sound device, until SIGINT/SIGTERM (or N plays of the list); the runner's list on standard error",
         &runShowCommand},
        {"preview",
         "lights LAYOUT.vxoPreView | line (--pixels N | --normal) --seg X1,Y1,X2,Y2 [--seg ...] | split --from "
         "X1,Y1 --to X2,Y2 --channels N | rescale --stored W,H --view W,H --point X,Y ...",
         "the preview's rules as JSON: the lights of a layout file in screen pixels (the file is only read), of "
         "a line drawn as segments, a stroke cut across channels, stroke points for a resized view",
         &runPreview, "lights line split rescale"},
        {"output-test", "SEQ.vxo [--all-on] [--universe N]... [--on NAME=LEVEL[:RRGGBB]]... [--ticks K]",
         "the manual output test: switch all channels, universes or single channels on and send the universes "
         "ten times a second for K ticks (default 10)",
         &runOutputTest},
        {"bench", "tcp [--frame] [BYTE...] | udp BYTE... | remote select|reset",
         "the RS-485 bench: bytes to the device over TCP (port 4660) or, after its heartbeat (UDP 55555), over "
         "UDP; or a remote command broadcast to show runners",
         &runBench, "tcp udp remote"},
        {"crash-test", "segv|intdiv|ill|stack",
         "fault on purpose (null write, division by zero, trap, endless recursion): the crash report is left in "
         "the home folder",
         &runCrashTest, "segv intdiv ill stack"},
        {"send-reports", "[--reason TEXT]",
         "mail the crash reports left in the home folder as the next start does (only with --yes); the first "
         "mailed is deleted",
         &runSendReports},
        {"update-check", "[--silent]",
         "ask the FTP server of the settings whether a newer installer is published; prints the result as JSON",
         &runUpdateCheck},
        {"completion", "bash", "print the bash completion script for vxo-cli", nullptr, "bash", "",
         &runCompletion},
    };
    return table;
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
    ctx.out << "{\"home\":" << JsonWriter::quote(ctx.session.homeFolder().string());
    for (std::string_view sub : kHomeSubfolders)
        ctx.out << ',' << JsonWriter::quote(sub) << ':'
                << JsonWriter::quote(ctx.session.homeSubfolder(sub).string());
    ctx.out << "}\n";
    return 0;
}

} // namespace vxo::cli
