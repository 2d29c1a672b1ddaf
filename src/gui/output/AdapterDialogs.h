#pragma once

#include "output/NetworkAdapters.h"
#include "output/UsbSerial.h"

#include <QDialog>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;

namespace vxo {

class UserPrompts;

// The adapter chooser: the attached FTDI adapters by serial number and description.
class UsbSerial : public QDialog {
    Q_OBJECT
public:
    UsbSerial(FtdiDeviceList& devices, UserPrompts& prompts, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    const std::optional<std::string>& chosen() const { return m_chosen; }
    void accept() override; // stays open without a choice

private:
    UsbSerialModel m_model;
    QListWidget* m_list = nullptr;
    std::optional<std::string> m_chosen;
};

// "Select Which NIC Card to Use": the adapters' addresses; E1.31 output binds to the choice.
class SelectNIC : public QDialog {
    Q_OBJECT
public:
    SelectNIC(Session& session, NetworkAdapterList& adapters, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QCheckBox* justUseDefault() const { return m_default; }
    QLabel* current() const { return m_current; }
    void accept() override; // stays open without a choice

private:
    SelectNicModel m_model;
    QListWidget* m_list = nullptr;
    QCheckBox* m_default = nullptr;
    QLabel* m_current = nullptr;
};

} // namespace vxo
