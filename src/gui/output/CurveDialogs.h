#pragma once

#include "output/CurveEditors.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QTableView;

namespace vxo {

// The 258 x 258 cells of "Dimming Curve Design" over its core model.
class DimmingCurveGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DimmingCurveGrid(DimmingCurveDesign& design, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Forwards a click and redraws the column it may change.
    void click(const QModelIndex& index);
    void reload();

    static QColor colour(DimmingCurveDesign::Look look);

private:
    DimmingCurveDesign& m_design;
};

// "Dimming Curve Design …": the curve grid, its name and Load, Save AS, Save, Cancel.
class DimmingCurve : public QDialog {
    Q_OBJECT
public:
    explicit DimmingCurve(DimmingCurveDesign& design, QWidget* parent = nullptr);
    QTableView* grid() const { return m_view; }
    DimmingCurveGrid* gridModel() const { return m_grid; }
    QLineEdit* nameField() const { return m_name; }

private:
    void refresh();

    DimmingCurveDesign& m_design;
    DimmingCurveGrid* m_grid = nullptr;
    QTableView* m_view = nullptr;
    QLineEdit* m_name = nullptr;
};

// "RGB Dimming Curve": a curve (or linear) per colour.
class RGB_DimmingCurve : public QDialog {
    Q_OBJECT
public:
    explicit RGB_DimmingCurve(RgbDimmingCurveModel& model, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QCheckBox* linearBox(std::size_t colour) const { return m_linear[colour]; }
    QLineEdit* curveField(std::size_t colour) const { return m_curve[colour]; }

private:
    void refresh();

    RgbDimmingCurveModel& m_model;
    QLineEdit* m_name = nullptr;
    std::array<QCheckBox*, 3> m_linear{};
    std::array<QLineEdit*, 3> m_curve{};
};

} // namespace vxo
