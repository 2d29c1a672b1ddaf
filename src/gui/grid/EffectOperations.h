#pragma once

#include "editor/CustomGroups.h"
#include "editor/EffectCommands.h"
#include "editor/EffectEditor.h"
#include "editor/EffectMenu.h"
#include "editor/GridEditor.h"
#include "editor/Ranmar.h"
#include "editor/Renderer.h"
#include "editor/UndoStack.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace vxo {

class FileChooser;
class Progress;
class Session;
class EffectStore;
class VxoToolBar;

// Where the grid stands when a command runs: its selection box and the clicked cell.
struct GridTarget {
    std::optional<SelectionBox> box;
    std::optional<std::uint32_t> row;
    std::optional<std::uint32_t> cell;
};

// The editing commands behind the grid's context menu, keys, tool bar and the Effects and
// Pixel Plane menus. Each command is one call into the grid editor, which records its undo
// step; the window forwards the gesture and repaints on changed().
class EffectOperations : public QObject {
    Q_OBJECT
public:
    EffectOperations(Session& session, EffectStore& store, const std::vector<GuidKey>& rows,
                     FileChooser& files, QWidget* window);
    ~EffectOperations() override;

    UndoStack& history() { return m_editor.history(); }
    EffectCommands& commands() { return m_editor.commands(); }
    Renderer& renderer() { return m_editor.renderer(); }
    ExecutionSettings& executionSettings() { return m_execution; }
    const std::string& currentGroup() const { return m_execution.groupName; }
    Ranmar& random() { return m_random; }

    // "Effect Operations" for the target, items enabled as their needs are met.
    QMenu* contextMenu(const GridTarget& target, QWidget* parent);
    // Runs one item of the menu by its text.
    void run(std::string_view item, const GridTarget& target);
    // The grid's editing keys; true when the key was one of them.
    bool key(int key, Qt::KeyboardModifiers modifiers, const GridTarget& target);

    // A left press on a grid row: what the grid does until it lets go is one undo step.
    void beginDrag(std::uint32_t row) { m_editor.beginDrag(row); }
    bool dragRecording() const { return m_editor.dragRecording(); }
    void endDrag();

    // Nothing while a group move or corner chase is in progress.
    bool undo();
    bool redo();
    // The box the grid shows as active, for the tool bar (unset or nullopt: none).
    std::function<std::optional<SelectionBox>()> boxOnScreen;

    // Effects menu.
    void addGroup();
    void modifyGroup();
    // Custom group execution: select (key C) always asks for the group, dialog (key Z) asks
    // when none is current, repeat runs with the last confirmed settings.
    enum class ExecuteMode { Select, Dialog, Repeat };
    void executeGroup(ExecuteMode mode, const GridTarget& target);

    // "Move Group Click Upper Left" and "Chase Group - Select Corner" as the grid drives them:
    // begun on the box, stepped while the mouse moves, ended by the next click or Esc. One undo
    // step; no other edit, undo or redo runs meanwhile.
    void beginGroupGesture(const SelectionBox& box);
    // Moves the box's effects by delta cells from where they are now; the box moved with them.
    SelectionBox moveGroupBy(std::int64_t delta);
    void beginChaseGesture(const SelectionBox& box);
    // Shows the corner pulled n cells in all: the last pull is taken back first.
    void chaseTo(BoxCorner corner, std::int64_t n);
    // Ends a corner chase with the corner pulled n cells in all.
    void endChaseGesture(BoxCorner corner, std::int64_t n);
    void endGroupGesture();
    bool gestureActive() const { return m_editor.gestureActive(); }

    // "Copy - Paste Whole Channels" and "Remove All Effects from a Channel" once the channel
    // pane has the rows.
    void pasteWholeChannels(std::uint32_t firstSource, std::uint32_t lastSource, std::uint32_t target);
    void removeAllEffects(std::uint32_t row);

    // A beat mark at the playing cell; true when one was placed.
    bool placeBeatMark(std::uint32_t cell);

    // Pixel Plane menu.
    void dropPixelPlane();
    void makePixelPlane();

    // The progress window long commands (a delete over a large box) show.
    void setProgress(Progress* progress) { m_progress = progress; }

    bool fastDeleteCaution() const { return m_fastDeleteCaution; }
    void setFastDeleteCaution(bool on) { m_fastDeleteCaution = on; }
    VxoToolBar* toolBar();

    // Runs an edit of the grid's own (placing, the effect editor) over the channels in the
    // history and repaints. Refused while a gesture is in progress: it would join the
    // gesture's step.
    void record(std::string_view description, const std::vector<RawChan*>& channels,
                const std::function<void()>& edit);
    // The channels edits, undo and redo changed since the last call (0: the triggers alone),
    // for the live output to publish again.
    std::vector<GuidKey> takeTouched() { return std::exchange(m_touched, {}); }

Q_SIGNALS:
    void changed();
    // The command is done with the box: the grid erases it.
    void boxCleared();
    // The grid starts a mouse-driven group move or corner chase on the box.
    void moveGroupRequested(const SelectionBox& box);
    void chaseCornerRequested(const SelectionBox& box);
    void scrollRequested(bool toEnd);
    // "Modify This Effect": the grid opens the editor on the effect at the point.
    void modifyRequested(std::uint32_t row, std::uint32_t cell);
    // The history is about to go: recordings still open elsewhere must end now.
    void closing();

private:
    // Every edit's outcome comes here; nothing is shown while a gesture holds the edit back.
    void edited(const EditOutcome& outcome);
    // The one place the grid is repainted after an edit, with the channels it touched.
    void repaint(const std::vector<TouchedChannel>& touched);
    // The effect editor in colour-only mode; the model as OK left it, nullopt on Cancel.
    std::optional<EffectEditorModel> editColors(EffectEditorModel model);
    std::optional<std::uint32_t> pickColor(std::uint32_t start);
    void channelColor(const GridTarget& t);
    void effectColor(const SelectionBox& box, std::optional<std::uint32_t> color);
    void fill(const SelectionBox& box);
    void chaseVertical(const SelectionBox& box,
                       std::optional<std::pair<std::uint32_t, std::uint32_t>> colors);
    void chaseHorizontal(const SelectionBox& box,
                         std::optional<std::pair<std::uint32_t, std::uint32_t>> colors);
    void groupAction(const SelectionBox& box);
    void deleteBox(const SelectionBox& box);
    void deleteOne(const GridTarget& t);
    // "Add/Modify Trigger Event" on a Trigger channel.
    void triggerEvent(const GridTarget& t);
    // "Add Audacity Label Track File": one undo step, then the report.
    void labelTrack(const GridTarget& t);
    void paste(const GridTarget& t);
    void pixelPanel(const GridTarget& t);
    std::optional<std::string> chooseNutCracker(bool save);

    Session& m_session;
    const std::vector<GuidKey>& m_rows;
    FileChooser& m_files;
    QWidget* m_window;
    GridEditor m_editor;
    EffectCommands& m_commands;
    Ranmar m_random;
    ExecutionSettings m_execution;
    bool m_fastDeleteCaution = true;
    bool m_deleting = false;
    Progress* m_progress = nullptr;
    QPointer<VxoToolBar> m_toolBar;
    std::vector<GuidKey> m_touched; // since the last takeTouched()
};

} // namespace vxo
