#include "Help.h"

#include "session/Session.h"

namespace vxo::app {

const ProgramManual& desktopManual() {
    static const ProgramManual manual = [] {
        ProgramManual m;
        m.name = "vxo";
        m.purpose = "the VXO light show sequencer: editor and show window";
        m.synopsis = {"[--home DIR] [SEQ.vxo]", "--help | --version"};
        m.description = {
            "vxo opens the sequence editor: the channels of a display down the side, their effects on a grid "
            "against the song, previewed and sent live to the lights over serial, USB-DMX and E1.31. From "
            "it, sequences are compiled into shows that play lists and the weekly show schedule run "
            "unattended. With SEQ.vxo it opens that sequence once the window is up.",
            "Only one copy runs at a time: a second one hands its file (if it was given one) to the running "
            "window, which comes to the front and opens it, and exits.",
            "Ended by SIGTERM, SIGINT or SIGHUP, it writes unsaved work to a recovery copy beside the "
            "sequence, which the next open of that sequence offers.",
        };
        m.options = {
            {"--home", "DIR", "data folder (default: $VXO_HOME, else ~/VXO)"},
            {"--help", "", "print this help and exit, without opening a window"},
            {"--version", "", "print the version and exit, without opening a window"},
            {"-platform", "NAME",
             "the Qt platform to open on; Qt's other options (-style, -display ...) work too"},
        };
        m.sections = {
            {"Environment",
             {},
             {{"VXO_HOME", "", "the data folder when --home is not given"},
              {"XDG_RUNTIME_DIR", "", "where the lock and the hand-over socket of the running copy are kept"},
              {"QT_QPA_PLATFORM", "", "the Qt platform the window opens on (offscreen for none)"}}},
            {"Files",
             {},
             {{"~/VXO", "",
               "the data folder: Library, DimmingCurves, ExportIFiles and NutCracker are made below it"},
              {"~/.config/Varnel/VXO.conf", "",
               "the window's settings ($XDG_CONFIG_HOME in place of ~/.config when set)"}}},
            {"See also", {"vxo-cli(1)"}, {}},
        };
        m.source = kVersionText;
        return m;
    }();
    return manual;
}

} // namespace vxo::app
