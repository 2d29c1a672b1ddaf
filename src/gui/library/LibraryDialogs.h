#pragma once

#include "library/LibraryAdd.h"
#include "library/LibraryCatalog.h"

#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>

class QLineEdit;
class QListWidget;
class QRadioButton;
class QTableWidget;

namespace vxo {

class UserPrompts;

// The browser "VXO Library" (class Library): every library's rows in a read-only grid
// (LibraryGrid); in the layout and effect-group modes a click on a row of the mode's kind
// highlights it and makes it the choice.
class LibraryBrowser : public QDialog {
    Q_OBJECT
public:
    LibraryBrowser(const std::filesystem::path& folder, LibraryBrowserModel::Mode mode,
                   std::uint16_t sequenceResolution, UserPrompts& prompts, QWidget* parent = nullptr);

    QTableWidget* grid() const { return m_grid; }
    const LibraryBrowserModel& model() const { return m_model; }
    // Clicks on a row as the user would.
    void clickRow(int row);
    // Stays open without a choice, or with a group of another resolution.
    void accept() override;

private:
    void showHighlight();

    LibraryBrowserModel m_model;
    QTableWidget* m_grid = nullptr;
};

// The add window "Library Insert" (class LibraryInsert): the libraries, what the box holds,
// a description and the kind of element.
class LibraryInsertDialog : public QDialog {
    Q_OBJECT
public:
    LibraryInsertDialog(LibraryAddModel& model, UserPrompts& prompts, QWidget* parent = nullptr);

    QListWidget* libraries() const { return m_libraries; }
    QListWidget* information() const { return m_information; }
    QLineEdit* description() const { return m_description; }
    QRadioButton* effectGrouping() const { return m_grouping; }
    QRadioButton* sequenceLayout() const { return m_layout; }
    // The library file chosen and the description, once accepted.
    const std::string& chosenLibrary() const { return m_library; }
    std::string descriptionText() const;
    // Checks in the documented order; a refusal keeps the window open.
    void accept() override;

private:
    LibraryAddModel& m_model;
    UserPrompts& m_prompts;
    QListWidget* m_libraries = nullptr;
    QListWidget* m_information = nullptr;
    QLineEdit* m_description = nullptr;
    QRadioButton* m_grouping = nullptr;
    QRadioButton* m_layout = nullptr;
    std::string m_library;
};

} // namespace vxo
