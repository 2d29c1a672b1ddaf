#pragma once

#include "output/UniverseManager.h"

#include <QDialog>
#include <QTableWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vxo {

class FtdiDeviceList;

// The universe rows with their twelve columns; only the "Active" boxes that may change can be
// ticked.
class UniverseGrid : public QTableWidget {
    Q_OBJECT
public:
    enum Column {
        ColUniverse,
        ColChannels,
        ColStart,
        ColEnd,
        ColTransport,
        ColProtocol,
        ColStatus,
        ColProblem,
        ColActive,
        ColInfo,
        ColUsb,
        ColMultiDmx,
        ColumnCount
    };

    explicit UniverseGrid(QWidget* parent = nullptr);
    void showRows(const std::vector<UniverseRow>& rows);
    void showRow(int index, const UniverseRow& row);
};

// "Transport Type": None, COM, Ethernet or USB - DMX.
class TransportType : public QDialog {
    Q_OBJECT
public:
    explicit TransportType(TransportKind preset, QWidget* parent = nullptr);
    TransportKind chosen() const;
    QRadioButton* button(TransportKind kind) const { return m_buttons[static_cast<int>(kind)]; }

private:
    QRadioButton* m_buttons[4] = {};
};

// "Select Protocol": the protocols of one transport.
class SelectProtocol : public QDialog {
    Q_OBJECT
public:
    SelectProtocol(ProtocolChooser& model, QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }
    const std::optional<std::size_t>& chosen() const { return m_chosen; }
    void accept() override; // stays open without a choice

private:
    ProtocolChooser& m_model;
    QListWidget* m_list = nullptr;
    std::optional<std::size_t> m_chosen;
};

// "Manage Universes": where each universe's channels go, the RDS text, the export options and
// the export itself.
class Universes : public QDialog {
    Q_OBJECT
public:
    // Compiles the show from the records just built; the flag is "Disable Dimming Curves in
    // Export".
    using ExportHandler = std::function<void(bool disableDimmingCurves)>;
    // Opens (true) or closes the output stream's debug file; gives whether it is open after.
    using DebugFileHandler = std::function<bool(bool open)>;

    Universes(Session& session, FtdiDeviceList& adapters, QWidget* parent = nullptr);

    UniverseGrid* grid() const { return m_grid; }
    QLineEdit* rdsText() const { return m_rds; }
    QCheckBox* disableDimmingCurves() const { return m_noCurves; }
    QCheckBox* debugFile() const { return m_debug; }
    QPushButton* exportButton() const { return m_export; }
    const UniverseManagerModel& model() const { return m_model; }

    // The export button stays greyed until a handler is set.
    void setExportHandler(ExportHandler handler);
    // The debug box stays greyed until a handler is set; `open` is its state now.
    void setDebugFileHandler(bool open, DebugFileHandler handler);

    // A click on a grid cell, as the mouse gives it.
    void clickCell(int row, int column);
    void exportShow();
    void accept() override; // builds the records; stays open when a row fails

private:
    void takeOptions();

    Session& m_session;
    FtdiDeviceList& m_adapters;
    UniverseManagerModel m_model;
    UniverseGrid* m_grid = nullptr;
    QLineEdit* m_rds = nullptr;
    QCheckBox* m_noCurves = nullptr;
    QCheckBox* m_debug = nullptr;
    QPushButton* m_export = nullptr;
    ExportHandler m_exportHandler;
    DebugFileHandler m_debugHandler;
    bool m_filling = false;
};

} // namespace vxo
