#pragma once

#include "channels/ChannelManager.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;
class QTableWidget;
class QPushButton;

namespace vxo {

class Session;

// The "Channel Manager" dialog: a grid over ChannelManagerModel and the controls that edit it.
class ManagerChannels : public QDialog {
    Q_OBJECT
public:
    // Grid columns shown to the user.
    enum Column {
        ColName,
        ColUniverse,
        ColChannel,
        ColColor,
        ColRgb,
        ColCurve,
        ColPixels,
        ColPreview,
        ColMultiDmx,
        ColSegment,
        ColControl,
        ColGrb,
        ColumnCount
    };

    ManagerChannels(Session& session, QWidget* parent = nullptr);

    ChannelManagerModel& model() { return m_model; }
    QTableWidget* grid() const { return m_grid; }
    // Rows of the model selected in the grid.
    std::vector<std::size_t> selectedRows() const;
    // Picks a dimming curve file (tests replace the file dialog).
    std::function<std::optional<QString>()> chooseCurveFile;
    // Picks a row's curve in "Dimming Curves": "None" or a file name of the kind asked for.
    std::function<std::optional<std::string>(bool rgb)> chooseRowCurve;
    // Picks a control-channel kind, or RGB/GRB (tests replace the small dialogs).
    std::function<std::optional<ControlKind>()> chooseControlKind;
    std::function<std::optional<bool>()> chooseGrb;

    void reject() override; // Cancel asks first

private:
    void refresh();
    void readCell(int row, int column);
    void cellClicked(int row, int column);
    std::size_t modelRow(int gridRow) const;
    std::optional<std::uint32_t> number(QLineEdit* field, NumberField kind);

    Session& m_session;
    ChannelManagerModel m_model;
    QTableWidget* m_grid = nullptr;
    std::vector<std::size_t> m_shown; // grid row -> model row
    bool m_refreshing = false;
    std::uint32_t m_color = 0xFFFFFF;
    QPushButton* m_colorButton = nullptr;
    QLineEdit* m_curveName = nullptr;
};

} // namespace vxo
