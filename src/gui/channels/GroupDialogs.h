#pragma once

#include "channels/DisplayGroups.h"
#include "channels/SelectChannels.h"

#include <QDialog>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;
class QRadioButton;
class QTableWidget;

namespace vxo {

class EffectStore;
class Progress;

// The display-group / segment / pixel-plane chooser.
class GroupChooserDialog : public QDialog {
    Q_OBJECT
public:
    GroupChooserDialog(GroupChooserModel& model, EffectStore& store, GridRows& grid, Progress& progress,
                       QWidget* parent = nullptr);

    bool newRequested() const { return m_new; }
    QListWidget* list() const { return m_list; }
    void accept() override;

private:
    void fill();

    GroupChooserModel& m_model;
    EffectStore& m_store;
    GridRows& m_grid;
    Progress& m_progress;
    QListWidget* m_list = nullptr;
    bool m_new = false;
};

// Fills a member grid ("Name", "Universe", "Channel", "Color", "Work", "Order", ...) and
// forwards the user's edits of Name, Work and Order to the model.
class ChannelPickTable {
public:
    ChannelPickTable(ChannelPickModel& model, QTableWidget* table, bool withRgb);
    void fill();
    std::vector<std::size_t> selectedRows() const;

private:
    void edited(int row, int column);

    ChannelPickModel& m_model;
    QTableWidget* m_table;
    bool m_withRgb;
    bool m_filling = false;
};

// "Select Channels to Work On".
class SelectChannelsDialog : public QDialog {
    Q_OBJECT
public:
    SelectChannelsDialog(SelectChannelsModel& model, QWidget* parent = nullptr);
    ~SelectChannelsDialog() override;

    QTableWidget* table() const { return m_table; }
    void accept() override;

private:
    SelectChannelsModel& m_model;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_number = nullptr;
    QRadioButton* m_increment = nullptr;
    std::unique_ptr<ChannelPickTable> m_grid;
};

// "Lighting Channels": the members of one sub-lighting channel.
class LightingChannelsDialog : public QDialog {
    Q_OBJECT
public:
    LightingChannelsDialog(ChannelPickModel& model, QWidget* parent = nullptr);
    ~LightingChannelsDialog() override;
    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table = nullptr;
    std::unique_ptr<ChannelPickTable> m_grid;
};

} // namespace vxo
