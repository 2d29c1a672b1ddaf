#pragma once

#include "channels/DimmingCurveChoice.h"

#include <QDialog>
#include <optional>
#include <string>

class QListWidget;

namespace vxo {

// "Dimming Curves": the list of DimmingCurveChooser with OK and Cancel.
class SelectDimmingCurve : public QDialog {
    Q_OBJECT
public:
    explicit SelectDimmingCurve(DimmingCurveChooser& model, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    const std::optional<std::string>& chosen() const { return m_chosen; }
    void accept() override; // stays open without a choice

private:
    DimmingCurveChooser& m_model;
    QListWidget* m_list = nullptr;
    std::optional<std::string> m_chosen;
};

} // namespace vxo
