#pragma once

#include "model/FaceTables.h"
#include "model/GuidKey.h"

#include <QDialog>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QListWidget;
class QSpinBox;
class QTableWidget;

namespace vxo {

class Session;
struct RawChan;

// "Select Your Mouth Position": ten radio buttons, preset with a position (0 = none).
class MouthPosition final : public QDialog {
    Q_OBJECT
public:
    MouthPosition(int preset, QWidget* parent);
    int chosen() const; // 1..10, 0 when none is ticked

private:
    QButtonGroup* m_buttons;
};

// "Assign Mouth Positions to Display Faces": faces as columns, phoneme classes as rows.
class AssignMouth2Face final : public QDialog {
    Q_OBJECT
public:
    AssignMouth2Face(const FaceMouthTable& table, const std::array<std::string, kFaces>& names, QWidget* parent);
    QTableWidget* grid() const { return m_grid; }
    // The table as the grid now shows it (OK's result).
    FaceMouthTable table() const;
    void copyColumn(int from, int to); // faces 1..20

private:
    void cellClicked(int row, int column);
    QTableWidget* m_grid;
    QSpinBox* m_from;
    QSpinBox* m_to;
};

// "Select Mouth Channel": the Word or Mouth channels by name; OK, "Remove Channel", Cancel.
class SelectMouthChannel final : public QDialog {
    Q_OBJECT
public:
    enum Result { Chosen = QDialog::Accepted, Removed = 2 };
    SelectMouthChannel(const std::vector<const RawChan*>& channels, QWidget* parent);
    std::optional<GuidKey> choice() const;
    QListWidget* list() const { return m_list; }

private:
    std::vector<GuidKey> m_keys;
    QListWidget* m_list;
};

// "Animation Channels": the light channels with a tick for those in the position's list.
class AnimationChannels final : public QDialog {
    Q_OBJECT
public:
    AnimationChannels(const Session& session, const std::vector<GuidKey>& ticked, const QString& title,
                      QWidget* parent);
    QTableWidget* grid() const { return m_grid; }
    std::vector<GuidKey> tickedKeys() const; // in row order
    void tickSelected(bool on);             // "Check" / "UnCheck": two rows or more

private:
    std::vector<GuidKey> m_keys;
    QTableWidget* m_grid;
};

// "Assign Mouth Position Channels": faces as rows; Faces, Vocals, Mouth and one column per
// mouth position. Works on the session's face tables directly; each action marks it modified.
class AssignMouthChannels final : public QDialog {
    Q_OBJECT
public:
    AssignMouthChannels(Session& session, const std::array<std::string, kFaces>& names, QWidget* parent);
    QTableWidget* grid() const { return m_grid; }
    void leftClick(int row, int column);
    void rightClick(int row, int column);

private:
    void showRow(int row);
    Session& m_session;
    std::array<std::string, kFaces> m_names;
    QTableWidget* m_grid;
};

// A list of faces to pick one from (enabled faces to animate, complete faces to regenerate).
class FaceChoice final : public QDialog {
    Q_OBJECT
public:
    FaceChoice(const QString& title, const std::vector<std::size_t>& faces,
               const std::array<std::string, kFaces>& names, QWidget* parent);
    std::optional<std::size_t> chosen() const;
    QListWidget* list() const { return m_list; }

private:
    std::vector<std::size_t> m_faces;
    QListWidget* m_list;
};

} // namespace vxo
