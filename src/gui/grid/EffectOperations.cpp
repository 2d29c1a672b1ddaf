/*
 * Turns the grid's menu choices, keys, tool-bar signals and mouse gestures into calls on a
 * GridEditor, first asking for colours, files, groups or triggers through modal dialogs where
 * needed. Nearly every edit outcome goes to edited(), which drops Busy refusals and otherwise
 * hands the touched channels to repaint(). repaint() collects those channels for takeTouched() and
 * emits changed(). Commands that use up the selection box emit boxCleared() afterwards. A group
 * move or corner chase runs from its begin call through its steps to endGroupGesture(), and while
 * it is active, undo, redo and the tool bar do nothing.
 */
#include "grid/EffectOperations.h"
#include "qt/QtText.h"

#include "desk/ImportCommands.h"
#include "import/ImportDialogs.h"

#include "grid/EditingDialogs.h"
#include "grid/EffectDialogs.h"
#include "show/PlayerDialogs.h"
#include "editor/EffectEditor.h"
#include "editor/PixelPlaneFiles.h"
#include "model/ChannelTable.h"
#include "show/TriggerEditor.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/FileChooser.h"
#include "support/Progress.h"

#include <QMenu>
#include <QWidget>
#include <algorithm>

namespace vxo {

// The window is the Qt parent, so Qt deletes this object along with the window. m_rows refers to
// the caller's vector. m_commands binds to the editor's commands, which works only because
// m_editor is declared, and so built, before it.
EffectOperations::EffectOperations(Session& session, EffectStore& store, const std::vector<GuidKey>& rows,
                                   FileChooser& files, QWidget* window)
    : QObject(window), m_session(session), m_rows(rows), m_files(files), m_window(window),
      m_editor(session, store, rows), m_commands(m_editor.commands()) {
    // m_random, which executeGroup() later hands to the editor, is seeded from the session clock.
    seedFromClock(m_random, session.clock());
}

EffectOperations::~EffectOperations() {
    // closing() goes out first, while the editor and its history still exist, so listeners can end
    // their own recordings. After that, any open drag and gesture are ended before the editor is
    // destroyed.
    Q_EMIT closing();
    m_editor.endDrag();
    m_editor.endGesture();
    // m_toolBar is a QPointer, so if the window already destroyed the tool bar, data() is null and
    // this delete does nothing.
    delete m_toolBar.data();
}

void EffectOperations::edited(const EditOutcome& outcome) {
    // A Busy refusal shows nothing. Any other failure still repaints with an empty touched list,
    // which pushes the 0 entry and so republishes the triggers.
    if (!outcome && outcome.error() == EditError::Busy)
        return;
    repaint(outcome ? outcome->touched : std::vector<TouchedChannel>{});
}

// Entries pile up until takeTouched() empties them, and the same channel can appear more than
// once.
void EffectOperations::repaint(const std::vector<TouchedChannel>& touched) {
    for (const TouchedChannel& t : touched)
        m_touched.push_back(t.channel);
    // A trigger list changed alone touches no row; its triggers still go out again.
    if (touched.empty())
        m_touched.push_back(0);
    Q_EMIT changed();
}

void EffectOperations::record(std::string_view description, const std::vector<RawChan*>& channels,
                              const std::function<void()>& edit) {
    // The editor's record() wants a callable that returns bool; this wrapper runs the void edit
    // and always answers true.
    edited(m_editor.record(description, channels, [&] {
        edit();
        return true;
    }));
}

QMenu* EffectOperations::contextMenu(const GridTarget& t, QWidget* parent) {
    EffectMenuContext context;
    context.box = t.box;
    if (t.row && t.cell)
        if (RawChan* c = m_commands.row(*t.row)) {
            // These four facts decide which menu items are enabled. Without both row and cell, or
            // without a channel at that row, they stay as EffectMenuContext starts them.
            context.effectAtClick = renderer().effectCovering(*c, *t.cell).has_value();
            context.rgbRowAtClick = c->h_RGB != 0;
            context.pixelPlaneRowAtClick = c->pixelPlane != 0;
            context.triggerRowAtClick = isTriggerChannel(*c);
        }
    // Created on the heap with parent as its Qt parent, so it lives until that parent goes or the
    // caller deletes it.
    auto* menu = new QMenu(qs(kEffectMenuTitle), parent);
    menu->setObjectName("EffectOperations");
    for (const EffectMenuItem& item : effectMenuItems(context)) {
        QAction* a = menu->addAction(qs(item.text));
        a->setEnabled(item.enabled);
        // The item text is copied into a std::string and the target is captured by value, so the
        // slot still works after this function and its item list are gone.
        const std::string text(item.text);
        connect(a, &QAction::triggered, this, [this, text, t] { run(text, t); });
    }
    return menu;
}

void EffectOperations::labelTrack(const GridTarget& t) {
    RawChan* channel = t.row ? m_commands.row(*t.row) : nullptr;
    // Refused when the row has no channel or while a drag is being recorded.
    if (!channel || dragRecording())
        return;
    std::optional<ImportReport> report;
    // report is filled inside the recorded edit but shown only after record() returns, so the
    // report dialog opens outside the undo step. If the edit never ran, report stays empty and
    // nothing is shown.
    record(kMenuLabels, {channel}, [&] { report = addLabelTrack(m_session, m_editor.store(), m_files, channel); });
    if (report)
        showImportReport(*report, m_window);
}

void EffectOperations::run(std::string_view item, const GridTarget& t) {
    // In show mode every item is ignored, including the tool bar and scrolling.
    if (m_session.flags().showMode)
        return;
    if (item == kMenuToolBar) {
        toolBar()->show();
        toolBar()->raise();
        return;
    }
    if (item == kMenuModify) {
        if (t.row && t.cell)
            Q_EMIT modifyRequested(*t.row, *t.cell);
        return;
    }
    if (item == kMenuChannelColor)
        return channelColor(t);
    if (item == kMenuPixelPanel)
        return pixelPanel(t);
    if (item == kMenuDeleteOne)
        return deleteOne(t);
    if (item == kMenuTrigger)
        return triggerEvent(t);
    if (item == kMenuLabels)
        return labelTrack(t);
    if (item == kMenuHome || item == kMenuEnd) {
        Q_EMIT scrollRequested(item == kMenuEnd);
        return;
    }
    if (!t.box)
        return; // the rest need a box
    const SelectionBox box = *t.box;
    // Every branch below falls through to boxCleared(), even after a cancelled colour dialog or a
    // refused chase. Group action returns early, because groupAction() clears the box only for the
    // choices that use it up. An unknown item also returns early, leaving the box as it is.
    if (item == kMenuEffectColor)
        effectColor(box, std::nullopt);
    else if (item == kMenuChaseVertical)
        chaseVertical(box, std::nullopt);
    else if (item == kMenuChaseHorizontal)
        chaseHorizontal(box, std::nullopt);
    else if (item == kMenuRemoveChase)
        edited(m_editor.removeChase(box));
    else if (item == kMenuGroupAction)
        return groupAction(box);
    else if (item == kMenuFill)
        fill(box);
    else if (item == kMenuCopy) {
        m_commands.copy(box);
        Q_EMIT changed(); // the copy box is marked in place of the box
    } else if (item == kMenuPaste)
        paste(t);
    else if (item == kMenuMirrorVertical)
        edited(m_editor.mirrorVertical(box));
    else if (item == kMenuMirrorHorizontal)
        edited(m_editor.mirrorHorizontal(box));
    else if (item == kMenuFastDelete)
        edited(m_editor.fastDelete(box, m_fastDeleteCaution));
    else
        return;
    Q_EMIT boxCleared();
}

bool EffectOperations::key(int key, Qt::KeyboardModifiers modifiers, const GridTarget& t) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    // Because of the comma expression, Ctrl+Z and Ctrl+Y count as handled even when nothing was
    // undone or redone, or a gesture refused it.
    if (ctrl && key == Qt::Key_Z)
        return undo(), true;
    if (ctrl && key == Qt::Key_Y)
        return redo(), true;
    if (ctrl && key == Qt::Key_R) {
        executeGroup(ExecuteMode::Repeat, t);
        return true;
    }
    // The keys below are mapped to their menu text and sent through run(), so they get the same
    // show-mode check and box clearing as the menu.
    std::string_view item;
    if (ctrl && key == Qt::Key_C)
        item = kMenuCopy;
    else if (ctrl && key == Qt::Key_V)
        item = kMenuPaste;
    else if (ctrl && key == Qt::Key_M)
        item = kMenuMirrorVertical;
    else if (ctrl && key == Qt::Key_H)
        item = kMenuMirrorHorizontal;
    else if (!ctrl && key == Qt::Key_O)
        item = kMenuChaseHorizontal;
    else if (!ctrl && key == Qt::Key_Delete) {
        // Delete reports the key as handled even when no box is showing.
        if (t.box)
            deleteBox(*t.box);
        return true;
    } else if (!ctrl && (key == Qt::Key_C || key == Qt::Key_Z)) {
        // Plain C always asks for the group first; plain Z opens the execution dialog.
        executeGroup(key == Qt::Key_C ? ExecuteMode::Select : ExecuteMode::Dialog, t);
        return true;
    } else {
        return false;
    }
    run(item, t);
    return true;
}

void EffectOperations::endDrag() {
    // The grid has shown its own drag already; only a kept step goes on to be repainted.
    if (const auto outcome = m_editor.endDrag(); outcome && outcome->step)
        repaint(outcome->touched);
}

bool EffectOperations::undo() {
    if (gestureActive())
        return false;
    const auto outcome = m_editor.undo();
    // A failed undo is not passed to edited(), so it repaints nothing. The return value tells the
    // caller whether a step was undone.
    if (outcome)
        edited(outcome);
    return outcome.has_value();
}

bool EffectOperations::redo() {
    if (gestureActive())
        return false;
    const auto outcome = m_editor.redo();
    // As in undo(): a failed redo is not passed to edited() and repaints nothing.
    if (outcome)
        edited(outcome);
    return outcome.has_value();
}

VxoToolBar* EffectOperations::toolBar() {
    // Built on first use with the window as its parent. Because m_toolBar is a QPointer, it resets
    // to null if the window deletes the bar, and the next call builds a new one.
    if (!m_toolBar) {
        m_toolBar = new VxoToolBar(m_window);
        // The buttons act on the box on screen, and on nothing without one or mid-gesture.
        auto box = [this]() -> std::optional<SelectionBox> {
            // boxOnScreen is a std::function that may be empty, so it is tested before it is
            // called.
            if (gestureActive() || !boxOnScreen)
                return std::nullopt;
            return boxOnScreen();
        };
        // Tool-bar colours arrive already chosen, so these paths skip the colour dialogs the menu
        // items open. Using this object as the connection context means the slots go away with it.
        connect(m_toolBar, &VxoToolBar::effectColor, this, [this, box](std::uint32_t c) {
            if (const auto b = box())
                effectColor(*b, c), Q_EMIT boxCleared();
        });
        connect(m_toolBar, &VxoToolBar::chaseVertical, this, [this, box](std::uint32_t s, std::uint32_t e) {
            if (const auto b = box())
                chaseVertical(*b, std::pair{s, e}), Q_EMIT boxCleared();
        });
        connect(m_toolBar, &VxoToolBar::chaseHorizontal, this, [this, box](std::uint32_t s, std::uint32_t e) {
            if (const auto b = box())
                chaseHorizontal(*b, std::pair{s, e}), Q_EMIT boxCleared();
        });
        connect(m_toolBar, &VxoToolBar::moveSelection, this, [this, box] {
            if (const auto b = box())
                Q_EMIT moveGroupRequested(*b);
        });
        connect(m_toolBar, &VxoToolBar::pullChaseCorner, this, [this, box] {
            if (const auto b = box())
                Q_EMIT chaseCornerRequested(*b);
        });
    }
    return m_toolBar;
}

std::optional<EffectEditorModel> EffectOperations::editColors(EffectEditorModel model) {
    // The dialog edits this by-value copy through its reference. On OK the copy is returned; on
    // Cancel it is dropped, so the caller's model is never changed.
    ModifyEffectDialog dialog(model, m_session.prompts(), m_window);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return model;
}

std::optional<std::uint32_t> EffectOperations::pickColor(std::uint32_t start) {
    const auto chosen = editColors(EffectEditorModel::forColors(m_session.document(), start));
    return chosen ? std::optional(chosen->startColor) : std::nullopt;
}

void EffectOperations::channelColor(const GridTarget& t) {
    RawChan* c = t.row ? m_commands.row(*t.row) : nullptr;
    if (!c)
        return;
    // The dialog starts from the channel's current colour, and the optional box goes to the editor
    // along with the row.
    const auto color = pickColor(c->color);
    if (!color)
        return;
    edited(m_editor.channelColor(*t.row, *color, t.box));
}

void EffectOperations::effectColor(const SelectionBox& box, std::optional<std::uint32_t> color) {
    // With no colour given, the dialog opens on 0xFFFFFF. Cancel leaves color empty, and nothing
    // is edited.
    if (!color)
        color = pickColor(0xFFFFFF);
    if (color)
        edited(m_editor.effectColor(box, *color));
}

void EffectOperations::fill(const SelectionBox& box) {
    const auto chosen =
        editColors(EffectEditorModel::forColors(m_session.document(), 0xFFFFFF, std::nullopt, 100.0f));
    if (chosen)
        edited(m_editor.fill(box, chosen->level, chosen->startColor));
}

void EffectOperations::chaseVertical(const SelectionBox& box,
                                     std::optional<std::pair<std::uint32_t, std::uint32_t>> colors) {
    // A vertical chase needs at least three rows; a one- or two-row box does nothing here,
    // although run() still clears it.
    if (box.rows() < 3)
        return;
    if (!colors) {
        const auto chosen =
            editColors(EffectEditorModel::forColors(m_session.document(), 0x0000FF, 0x0000FFu));
        if (!chosen)
            return;
        colors = std::pair{chosen->startColor, chosen->endColor};
    }
    edited(m_editor.chaseVertical(box, colors->first, colors->second));
}

void EffectOperations::chaseHorizontal(const SelectionBox& box,
                                       std::optional<std::pair<std::uint32_t, std::uint32_t>> colors) {
    // The offer check runs before any dialog, so a refused box never opens one.
    if (!m_commands.horizontalChaseOffered(box))
        return;
    // These two values come only from the dialog, so the tool-bar path, which brings its own
    // colours, always passes false for both.
    bool justShift = false;
    bool whole = false;
    if (!colors) {
        RawChan* first = m_commands.row(box.firstRow);
        EffectData over;
        // The dialog is seeded with a ramp-up effect in the first row's colour. When no channel
        // exists at that row, the colour is 0 and both the RGB and pixel-plane flags are false.
        over.E_Cmd = kRampUp;
        over.E_RGBcolor = first ? first->color : 0;
        EffectEditorModel model(over, m_session.document(), first && first->h_RGB != 0,
                                EffectEditorModel::Mode::OverControl, first && first->pixelPlane != 0);
        ModifyEffectDialog dialog(model, m_session.prompts(), m_window);
        if (dialog.exec() != QDialog::Accepted) {
            // On Cancel the box is cleared here; when the call came from run(), run() emits
            // boxCleared() again afterwards.
            Q_EMIT boxCleared();
            return;
        }
        colors = std::pair{model.startColor, model.endColor};
        justShift = model.justColorShift;
        whole = model.pixelPlaneWhole;
    }
    edited(m_editor.chaseHorizontal(box, colors->first, colors->second, justShift, whole));
}

void EffectOperations::groupAction(const SelectionBox& box) {
    GroupActionDialog dialog(m_window);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    const int i = *dialog.chosen();
    // Choices 0 to 3 map directly onto GroupAction values, 4 deletes the box, 5 starts a group
    // move, and any other value starts a corner chase. Move and chase leave the box in place for
    // the gesture the grid then begins on it.
    if (i <= 3) {
        edited(m_editor.groupAction(static_cast<GroupAction>(i), box));
        Q_EMIT boxCleared();
    } else if (i == 4) {
        deleteBox(box);
    } else if (i == 5) {
        Q_EMIT moveGroupRequested(box);
    } else {
        Q_EMIT chaseCornerRequested(box);
    }
}

void EffectOperations::deleteBox(const SelectionBox& box) {
    if (m_deleting)
        return; // one at a time
    // The flag covers the whole delete, so a second deleteBox() reached while one is running
    // returns at once.
    m_deleting = true;
    NoProgress none;
    // When no progress window has been set, a local NoProgress is passed instead.
    Progress& progress = m_progress ? *m_progress : none;
    edited(m_editor.deleteBox(box, progress));
    m_deleting = false;
    Q_EMIT boxCleared();
}

void EffectOperations::deleteOne(const GridTarget& t) {
    // Refused when a box is showing or when the row or cell is missing.
    if (t.box || !t.row || !t.cell)
        return;
    if (m_commands.row(*t.row))
        edited(m_editor.deleteOne(*t.row, *t.cell));
}

void EffectOperations::paste(const GridTarget& t) {
    if (!t.box)
        return;
    // The paste lands at the box's firstRow and firstCell.
    edited(m_editor.paste(t.box->firstRow, t.box->firstCell));
}

std::optional<std::string> EffectOperations::chooseNutCracker(bool save) {
    FileRequest request;
    request.kind = save ? FileRequest::Kind::Save : FileRequest::Kind::Open;
    // The open dialog lists every file; the save dialog offers only .txt.
    request.filter = save ? "VXO Pixel Plane Files (*.txt)" : "NutCracker Files (*.*)";
    request.startFolder = m_session.homeSubfolder("NutCracker");
    // Cancel gives nullopt. Otherwise the path is cut to its last component below, so choosing
    // folder/tree.txt yields tree.txt.
    const auto chosen = m_files.choose(request);
    if (!chosen)
        return std::nullopt;
    // Only files of the NutCracker folder are used: the name is what counts.
    return chosen->filename().string();
}

void EffectOperations::pixelPanel(const GridTarget& t) {
    RawChan* c = t.row ? m_commands.row(*t.row) : nullptr;
    // Pixel panels go only on pixel-plane channels and need the clicked cell.
    if (!c || !t.cell || c->pixelPlane == 0)
        return;
    const auto name = chooseNutCracker(false);
    if (!name)
        return;
    edited(m_editor.pixelPanel(*t.row, *t.cell, *name));
}

void EffectOperations::beginGroupGesture(const SelectionBox& box) {
    // Any gesture still running is committed first, so two gestures never share one undo step.
    endGroupGesture();
    m_editor.beginMove(box);
}

SelectionBox EffectOperations::moveGroupBy(std::int64_t delta) {
    // The box from before the move shows whether the editor moved anything. A move that changes
    // nothing, or a gesture that is no longer active, skips the repaint.
    const SelectionBox was = m_editor.gestureBox();
    const SelectionBox moved = m_editor.moveGroupBy(delta);
    if (m_editor.gestureActive() && moved != was)
        repaint(m_editor.gestureChannels());
    return moved;
}

void EffectOperations::beginChaseGesture(const SelectionBox& box) {
    endGroupGesture();
    m_editor.beginChase(box);
}

void EffectOperations::chaseTo(BoxCorner corner, std::int64_t n) {
    // Steps outside a corner chase are ignored; each accepted step repaints the gesture's
    // channels.
    if (!m_editor.chasing())
        return;
    m_editor.chaseTo(corner, n);
    repaint(m_editor.gestureChannels());
}

void EffectOperations::endChaseGesture(BoxCorner corner, std::int64_t n) {
    // The final pull is applied and shown before the gesture is committed as a single step.
    chaseTo(corner, n);
    endGroupGesture();
}

void EffectOperations::endGroupGesture() {
    // Does nothing when no gesture is running, so a second call has no effect.
    if (!m_editor.gestureActive())
        return;
    edited(m_editor.endGesture());
    Q_EMIT boxCleared();
}

void EffectOperations::pasteWholeChannels(std::uint32_t firstSource, std::uint32_t lastSource,
                                          std::uint32_t target) {
    // These commands come from the channel pane rather than through run(), so they check show mode
    // themselves.
    if (m_session.flags().showMode)
        return;
    edited(m_editor.pasteWholeChannels(firstSource, lastSource, target));
}

void EffectOperations::removeAllEffects(std::uint32_t row) {
    if (m_session.flags().showMode)
        return;
    // The row is passed as both ends of the range, so only that one row is cleared.
    if (m_commands.row(row))
        edited(m_editor.removeAllEffects(row, row));
}

bool EffectOperations::placeBeatMark(std::uint32_t cell) {
    // Every outcome goes to edited(), so a failure other than Busy still repaints. The return
    // value says whether a mark was placed.
    const auto outcome = m_editor.beatMark(cell);
    edited(outcome);
    return outcome.has_value();
}

void EffectOperations::dropPixelPlane() {
    // m_rows may hold keys with no channel behind them; the drop needs at least one key that
    // resolves to a channel.
    const bool anyRow = std::any_of(m_rows.begin(), m_rows.end(), [this](GuidKey k) {
        return m_session.channels().findByKey(k) != nullptr;
    });
    if (!anyRow)
        return;
    const auto name = chooseNutCracker(false);
    if (!name)
        return;
    edited(m_editor.dropPixelPlane(*name));
}

void EffectOperations::makePixelPlane() {
    // Uses a save dialog, then makes the effect through makePixelPlaneEffect() directly rather
    // than through the grid editor, so neither edited() nor a repaint follows.
    if (m_rows.empty())
        return;
    const auto name = chooseNutCracker(true);
    if (name)
        makePixelPlaneEffect(m_session, m_rows, *name);
}

void EffectOperations::addGroup() {
    TemplateEditorModel model(m_session.tables().templates);
    TemplateEditorDialog dialog(model, m_session.tables().templates, m_session.keys(), m_session.prompts(),
                                m_window);
    // Only an accepted dialog marks the session as modified.
    if (dialog.exec() == QDialog::Accepted)
        m_session.flags().modified = true;
}

void EffectOperations::modifyGroup() {
    TemplateChooserDialog chooser(m_session.tables().templates, m_session.prompts(), m_window);
    if (chooser.exec() != QDialog::Accepted)
        return;
    // A chosen name that finds no slot ends the command silently.
    const auto slot = findGroupSlot(m_session.tables().templates, chooser.chosen());
    if (!slot)
        return;
    TemplateEditorModel model(m_session.tables().templates, *slot);
    TemplateEditorDialog dialog(model, m_session.tables().templates, m_session.keys(), m_session.prompts(),
                                m_window);
    if (dialog.exec() == QDialog::Accepted)
        m_session.flags().modified = true;
}

void EffectOperations::executeGroup(ExecuteMode mode, const GridTarget& t) {
    if (!t.box || m_session.flags().showMode)
        return;
    // Repeat needs previously confirmed settings; without them it behaves like Dialog.
    if (mode == ExecuteMode::Repeat && !m_execution.confirmed)
        mode = ExecuteMode::Dialog;
    const TemplateTable& table = m_session.tables().templates;
    // Select always shows the chooser, while Dialog shows it only when the current name finds no
    // slot. For example, a first plain Z with no valid current group opens the chooser and then
    // the execution dialog.
    if (mode == ExecuteMode::Select ||
        (mode == ExecuteMode::Dialog && !findGroupSlot(table, m_execution.groupName))) {
        TemplateChooserDialog chooser(table, m_session.prompts(), m_window);
        if (chooser.exec() != QDialog::Accepted)
            return;
        m_execution.groupName = chooser.chosen();
    }
    // Looked up again because the chooser may have changed the name.
    const auto slot = findGroupSlot(table, m_execution.groupName);
    if (!slot)
        return;
    if (mode != ExecuteMode::Repeat) {
        // The dialog gets the chain length and the box's size in cells and rows. Repeat skips it
        // and reuses m_execution as it stands, along with m_random.
        ExecutionDialog dialog(m_execution, chainLength(table, *slot), t.box->cells(), t.box->rows(),
                               m_session.prompts(), m_window);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    edited(m_editor.customGroup(*t.box, m_execution, m_random));
    Q_EMIT boxCleared();
}

void EffectOperations::triggerEvent(const GridTarget& t) {
    if (!t.row || !t.cell)
        return;
    RawChan* c = m_commands.row(*t.row);
    // Only a trigger channel at a clicked cell qualifies.
    if (!c || !isTriggerChannel(*c))
        return;
    TriggerList& list = m_session.tables().triggers;
    const TriggerPlacement placement = findTriggerPlacement(*c, list, *t.cell);
    // An existing placement fixes the mode. Otherwise, Yes keeps Execute and any other answer
    // picks Player.
    TriggerManagement::Mode mode = TriggerManagement::Mode::Execute;
    if (placement.mode)
        mode = *placement.mode;
    else if (m_session.prompts().askYesNo(kTriggerOrPlayerQuestion) != Answer::Yes)
        mode = TriggerManagement::Mode::Player;
    // The dialog edits a copy: the list and the cell change together, as one undo step.
    TriggerList editedList = list;
    TriggerManagementDialog d(
        editedList, mode, placement.preselected, m_session.prompts(), m_files,
        [this] { return m_session.newKey(); }, m_session.workingFolder(), m_window);
    if (d.exec() == QDialog::Accepted) {
        const std::vector<RawChan*> channels{c};
        edited(m_editor.record("Trigger Event", channels, [&] {
            // addTriggers() is called before the list is replaced, inside the same editor record
            // as the cell change.
            UndoStack::Recording r(history(), "Trigger Event", {});
            r.addTriggers();
            list = std::move(editedList);
            applyTriggerPlacement(*c, placement, *t.cell, d.output());
            m_session.flags().modified = true;
            return true;
        }));
        return;
    }
    // Cancel leaves both the list and the cell unchanged and only asks for a repaint.
    Q_EMIT changed();
}

} // namespace vxo
