#pragma once

#include "output/ComPorts.h"

#include <QDialog>
#include <functional>
#include <optional>

class QListWidget;
class QRadioButton;
class QSpinBox;

namespace vxo {

// "Set Up COM Ports": one port's number, parity, stop bits and baud rate.
class SetUpComPort : public QDialog {
    Q_OBJECT
public:
    explicit SetUpComPort(const ComPort& preset, QWidget* parent = nullptr);
    ComPort settings() const;

    QSpinBox* portNumber = nullptr;
    QRadioButton* noParity = nullptr;
    QRadioButton* markParity = nullptr;
    QRadioButton* oneStopBit = nullptr;
    QRadioButton* twoStopBits = nullptr;
    QRadioButton* baud38400 = nullptr;
    QRadioButton* baud57600 = nullptr;
    QRadioButton* baud115200 = nullptr;
};

// "Manage Com Ports and Parallel Ports": the sequence's serial ports with Add, Modify and
// Remove; each change goes into the table at once.
class ManageComPorts : public QDialog {
    Q_OBJECT
public:
    explicit ManageComPorts(Session& session, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // Asks for a port's settings, starting from the preset; the port dialog unless replaced.
    std::function<std::optional<ComPort>(const ComPort& preset)> editPort;

    void add();
    void modify();
    void remove();

private:
    void refill();
    std::optional<std::size_t> selectedLine() const;

    ComPortManagerModel m_model;
    QListWidget* m_list = nullptr;
};

// "Select Com Port": picks one port of the table.
class SelectComPort : public QDialog {
    Q_OBJECT
public:
    explicit SelectComPort(Session& session, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    const std::optional<std::uint16_t>& chosen() const { return m_chosen; }
    void accept() override; // stays open without a choice

private:
    ComPortChooser m_model;
    QListWidget* m_list = nullptr;
    std::optional<std::uint16_t> m_chosen;
};

// The selected row of a list, nullopt when nothing is selected.
std::optional<std::size_t> selectedRow(const QListWidget& list);

} // namespace vxo
