#pragma once

#include "MainMenu.h"
#include "desk/DeskCommands.h"
#include "desk/ImportCommands.h"
#include "import/ImportReport.h"
#include "qt/QtProgress.h"
#include "support/Progress.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QProgressDialog;
class QWidget;

namespace vxo {

class EffectStore;
class FileChooser;
class Ranmar;
class Session;

// The import's progress window ("Channel Count", "Working Element"), with a Cancel button:
// a cancelled import takes back all it made.
class ImportProgress final : public Progress {
public:
    explicit ImportProgress(QWidget* parent);
    ~ImportProgress() override;
    void begin(std::string_view title, std::uint64_t total) override;
    void step(std::uint64_t done, std::string_view text = {}) override;
    void end() override;
    bool cancelled() const override;

private:
    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
    std::uint64_t m_total = 0;
};

// "Sequencing Timing": 25, 50 (offered first) or 100 ms, in 25 ms units; nullopt on Cancel.
std::optional<std::uint16_t> askLorResolution(QWidget* parent);

// What came over and what did not, after an import that was not cancelled.
void showImportReport(const ImportReport& report, QWidget* parent);

// "Import a Vixen File" and "Import a LOR Sequence File" of the File menu, bound to their
// actions. afterImport runs after an import that changed the sequence, told whether the
// program must now close.
class ImportMenu final : public QObject {
    Q_OBJECT
public:
    using ActionOf = std::function<QAction*(MenuId)>;
    ImportMenu(Session& session, EffectStore& store, FileChooser& files, QWidget* window,
               const ActionOf& action, std::function<Ranmar&()> random,
               std::function<void(bool mustClose)> afterImport);
    ~ImportMenu() override;

    void importVixen();
    void importLor();

private:
    void finished(const ImportCommands::Outcome& outcome);

    QWidget* m_window;
    ImportProgress m_progress;
    DeskCommands m_desk;
    ImportCommands m_commands;
    std::function<Ranmar&()> m_random;
    std::function<void(bool)> m_afterImport;
};

} // namespace vxo
