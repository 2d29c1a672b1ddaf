#pragma once

#include "editor/CustomGroups.h"

#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace vxo {

class UserPrompts;
class KeyGenerator;

// "Select Template": the names of all custom effect groups.
class TemplateChooserDialog : public QDialog {
    Q_OBJECT
public:
    TemplateChooserDialog(const TemplateTable& table, UserPrompts& prompts, QWidget* parent = nullptr);
    const std::string& chosen() const { return m_chosen; }
    void accept() override;

private:
    UserPrompts& m_prompts;
    QListWidget* m_list = nullptr;
    std::string m_chosen;
};

// "Add or Modify a Number of Effects into a Single Group".
class TemplateEditorDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { Type, Delay, Length, Start, End, Level, Specific, ReOrder, FromGuid, SpareGuid, Columns };

    TemplateEditorDialog(TemplateEditorModel& model, TemplateTable& table, KeyGenerator& keys,
                         UserPrompts& prompts, QWidget* parent = nullptr);
    QTableWidget* grid() const { return m_grid; }
    // "Add an Effect".
    void addRow();
    // What "Select Effect Type" puts in a row's Type cell.
    void setType(int row, const QString& type);
    // A right click on a row: asks, then removes it.
    void removeRow(int row);
    void accept() override;

private:
    void chooseType(int row);
    void readRows();

    TemplateEditorModel& m_model;
    TemplateTable& m_table;
    KeyGenerator& m_keys;
    UserPrompts& m_prompts;
    QTableWidget* m_grid = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_saveAsNew = nullptr;
};

// "Execution of Custom Effect": the settings object lives as long as the program.
class ExecutionDialog : public QDialog {
    Q_OBJECT
public:
    ExecutionDialog(ExecutionSettings& settings, std::uint32_t total, std::uint32_t x, std::uint32_t y,
                    UserPrompts& prompts, QWidget* parent = nullptr);
    void accept() override;

private:
    ExecutionSettings& m_settings;
    UserPrompts& m_prompts;
    std::uint32_t m_total, m_x, m_y;
    QRadioButton* m_random = nullptr;
    QRadioButton* m_butted = nullptr;
    QRadioButton* m_period = nullptr;
    QLineEdit* m_units = nullptr;
    QCheckBox* m_intensity = nullptr;
    QLineEdit* m_minimum = nullptr;
    QLineEdit* m_maximum = nullptr;
    QLineEdit* m_coverage = nullptr;
    QCheckBox* m_single = nullptr;
    QCheckBox* m_chase = nullptr;
};

// "Select the Group Action to Execute".
class GroupActionDialog : public QDialog {
    Q_OBJECT
public:
    explicit GroupActionDialog(QWidget* parent = nullptr);
    // Index into kGroupActionTexts, or nullopt.
    std::optional<int> chosen() const;

private:
    QListWidget* m_list = nullptr;
};

// "VXO Tool Bar": a modeless window of colour buttons and group tools.
class VxoToolBar : public QWidget {
    Q_OBJECT
public:
    explicit VxoToolBar(QWidget* parent = nullptr);
    std::uint32_t color(const QString& buttonName) const; // 0x00BBGGRR
    void setColor(const QString& buttonName, std::uint32_t bgr);

Q_SIGNALS:
    void effectColor(std::uint32_t color);
    void chaseVertical(std::uint32_t start, std::uint32_t end);
    void chaseHorizontal(std::uint32_t start, std::uint32_t end);
    void moveSelection();
    void pullChaseCorner();

private:
    QPushButton* colorButton(const QString& name);
};

} // namespace vxo
