#pragma once

#include "seqfile/SavedFiles.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QTableWidget;

namespace vxo {

class FileChooser;
class Session;

// "Manage Saved VXO Files": the backups of the sequence folder, delete, make one active.
class ManageSavedFiles : public QDialog {
    Q_OBJECT
public:
    ManageSavedFiles(Session& session, FileChooser& files, QWidget* parent = nullptr);

    // How unsaved work is saved before a restore (false when the save failed).
    void setSaveCommand(std::function<bool()> save) { m_save = std::move(save); }
    QTableWidget* grid() const { return m_grid; }
    const SavedFiles& model() const { return m_model; }
    // The buttons' work, also for tests.
    void clickRow(int row);
    void deleteHighlighted();
    void makeSelectedActive();

Q_SIGNALS:
    // A backup was made the sequence file: the program must close now, without saving.
    void restored();

private:
    void fillGrid();

    SavedFiles m_model;
    QTableWidget* m_grid = nullptr;
    QLineEdit* m_edit = nullptr;
    std::function<bool()> m_save;
};

} // namespace vxo
