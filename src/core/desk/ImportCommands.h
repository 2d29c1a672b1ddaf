#pragma once

#include "import/ImportReport.h"
#include "import/LorImport.h"

#include <optional>

namespace vxo {

class DeskCommands;
class EffectStore;
class FileChooser;
class Progress;
class Ranmar;
class Session;
struct RawChan;

// The File menu's "Import a Vixen File" and "Import a LOR Sequence File" and the grid's "Add
// Audacity Label Track File", apart from their windows: the refusals, the file choices, the
// import and what follows it.
class ImportCommands {
public:
    ImportCommands(DeskCommands& desk, Session& session, EffectStore& store, Progress& progress,
                   FileChooser& files);

    struct Outcome {
        std::optional<ImportReport> report; // none when the command was refused or abandoned
        bool mustClose = false;             // RGB channels were made and saved: the program closes
    };

    Outcome importVixenFile();
    Outcome importLorFile(Ranmar& rng, const AskLorResolution& askResolution);

private:
    // Steps shared by both imports up to the chosen file; nullopt when refused.
    std::optional<std::filesystem::path> beforeImport(std::string_view notNewMessage, std::string_view filter,
                                                      std::string_view extension,
                                                      std::string_view wrongExtension);

    DeskCommands& m_desk;
    Session& m_session;
    EffectStore& m_store;
    Progress& m_progress;
    FileChooser& m_files;
};

// "Add Audacity Label Track File" on the channel of the row the grid's context menu was opened
// on (nullptr: no channel there): needs the store open and a Word channel, then a label file.
std::optional<ImportReport> addLabelTrack(Session& session, EffectStore& store, FileChooser& files,
                                          RawChan* channel);

} // namespace vxo
