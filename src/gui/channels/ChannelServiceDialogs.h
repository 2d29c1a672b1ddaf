#pragma once

#include "channels/MasterLighting.h"
#include "channels/RgbConversion.h"
#include "channels/StickyChannels.h"

#include <QDialog>
#include <functional>

class QTableWidget;

namespace vxo {

class EffectStore;
class Progress;

// "Automated three channel to RGB Conversion".
class RgbConversionDialog : public QDialog {
    Q_OBJECT
public:
    RgbConversionDialog(RgbConversionModel& model, EffectStore& store, Progress& progress,
                        QWidget* parent = nullptr);

    // Picks the profile file (save: true for "Save Conversion Profile"); a file dialog
    // unless replaced. An empty name cancels.
    std::function<QString(bool save)> chooseFile;

    QTableWidget* table() const { return m_table; }
    // Left or right click on a cell, as the mouse gives it.
    void clickCell(int row, int column, bool right);
    int converted() const { return m_converted; }
    void accept() override;

private:
    void fill();

    RgbConversionModel& m_model;
    EffectStore& m_store;
    Progress& m_progress;
    QTableWidget* m_table = nullptr;
    bool m_filling = false;
    int m_converted = 0;
};

// "Manage Sticky Channels - 3 Max".
class StickyChannelsDialog : public QDialog {
    Q_OBJECT
public:
    StickyChannelsDialog(StickyChannelsModel& model, QWidget* parent = nullptr);
    QTableWidget* table() const { return m_table; }
    void accept() override;

private:
    StickyChannelsModel& m_model;
    QTableWidget* m_table = nullptr;
};

// "Master Lighting Management".
class MasterLightingDialog : public QDialog {
    Q_OBJECT
public:
    MasterLightingDialog(MasterLightingModel& model, EffectStore& store, Progress& progress,
                         QWidget* parent = nullptr);
    QTableWidget* table() const { return m_table; }
    // A click on "# Channels" of a sub-lighting row opens "Lighting Channels".
    void editMembers(int row);
    void accept() override;

private:
    void fill();

    MasterLightingModel& m_model;
    EffectStore& m_store;
    Progress& m_progress;
    QTableWidget* m_table = nullptr;
    bool m_filling = false;
};

} // namespace vxo
