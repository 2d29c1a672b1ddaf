/*
 * Handles the effect grid's context menu, its keys, its toolbar and its drag gestures for a
 * session. Most edits go to record() with an undo label, the channels about to change and a lambda
 * that makes the change through m_commands. The undo, redo and recorded paths pass their step to
 * touch(), which adds the changed channel keys to m_touched, and then emit changed(). A move or
 * chase gesture keeps a single UndoStack::Recording open in m_gesture from its begin call until
 * endGroupGesture(). While gestureActive() holds, undo and redo are refused.
 */
#include "EffectOperations.h"

#include "EditingDialogs.h"
#include "EffectDialogs.h"
#include "PlayerDialogs.h"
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

namespace vxo {

namespace {

// Copies by pointer and length, so the view does not need a terminating null.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// The window is the QObject parent, so this object is deleted with it. m_commands takes
// m_renderer, so m_renderer must be declared before m_commands, because members are built in
// declaration order.
EffectOperations::EffectOperations(Session& session, EffectStore& store, const std::vector<GuidKey>& rows,
                                   FileChooser& files, QWidget* window)
    : QObject(window), m_session(session), m_store(store), m_rows(rows), m_files(files), m_window(window),
      m_renderer(session, store), m_commands(session, store, m_renderer, rows), m_history(session, store) {
    // m_random is seeded from the session clock and is later handed to each CustomGroupRunner.
    seedFromClock(m_random, session.clock());
}

EffectOperations::~EffectOperations() {
    // closing is emitted while the gesture and the toolbar still exist.
    Q_EMIT closing();
    // An open gesture recording is dropped here without finish().
    m_gesture.reset();
    // data() is null if the toolbar was never made or has already been deleted with the window,
    // and deleting null does nothing.
    delete m_toolBar.data();
}

// The context flags describe the clicked row only when the target has both a row and a cell and
// that row resolves to a channel. Otherwise they keep their defaults and only the box is passed.
QMenu* EffectOperations::contextMenu(const GridTarget& t, QWidget* parent) {
    EffectMenuContext context;
    context.box = t.box;
    if (t.row && t.cell)
        if (RawChan* c = m_commands.row(*t.row)) {
            // True when some effect covers the clicked cell.
            context.effectAtClick = m_renderer.effectCovering(*c, *t.cell).has_value();
            context.rgbRowAtClick = c->h_RGB != 0;
            context.pixelPlaneRowAtClick = c->pixelPlane != 0;
            context.triggerRowAtClick = isTriggerChannel(*c);
        }
    auto* menu = new QMenu(qs(kEffectMenuTitle), parent);
    menu->setObjectName("EffectOperations");
    for (const EffectMenuItem& item : effectMenuItems(context)) {
        QAction* a = menu->addAction(qs(item.text));
        a->setEnabled(item.enabled);
        const std::string text(item.text);
        // The text and the target are captured by value, because the action fires after this call
        // has returned.
        connect(a, &QAction::triggered, this, [this, text, t] { run(text, t); });
    }
    return menu;
}

// Dispatches on the menu text, and show mode blocks every item. Items that work on a row, a cell
// or the view come first; every later item needs a selection box.
void EffectOperations::run(std::string_view item, const GridTarget& t) {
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
    if (item == kMenuHome || item == kMenuEnd) {
        Q_EMIT scrollRequested(item == kMenuEnd);
        return;
    }
    if (!t.box)
        return; // the rest need a box
    const SelectionBox box = *t.box;
    // The channel list is taken once, before any change, and is shared by the remove, mirror and
    // fast delete records.
    const auto all = m_commands.boxChannels(box);
    if (item == kMenuEffectColor)
        effectColor(box, std::nullopt);
    else if (item == kMenuChaseVertical)
        chaseVertical(box, std::nullopt);
    else if (item == kMenuChaseHorizontal)
        chaseHorizontal(box, std::nullopt);
    else if (item == kMenuRemoveChase)
        record("Remove Chase", all, [&] { m_commands.removeChase(box); });
    else if (item == kMenuGroupAction)
        return groupAction(box);
    else if (item == kMenuFill)
        fill(box);
    else if (item == kMenuCopy) {
        // Copy changes no row, so it is not recorded as an undo step.
        m_commands.copy(box);
        Q_EMIT changed(); // the copy box is marked in place of the box
    } else if (item == kMenuPaste)
        paste(t);
    else if (item == kMenuMirrorVertical)
        record("Mirror Vertical", all, [&] { m_commands.mirrorVertical(box); });
    else if (item == kMenuMirrorHorizontal)
        record("Mirror Horizontal", all, [&] { m_commands.mirrorHorizontal(box); });
    else if (item == kMenuFastDelete)
        record("Fast Delete", all, [&] { m_commands.fastDelete(box, m_fastDeleteCaution); });
    else
        return;
    // Reached only by the box items that did not return: group action and unknown text leave the
    // box to their own handling.
    Q_EMIT boxCleared();
}

// Returns true when the key was consumed. Copy, paste, mirror and O go through run(), so show mode
// blocks them as it blocks the menu. Delete goes straight to deleteBox(), and plain C and Z go to
// executeGroup().
bool EffectOperations::key(int key, Qt::KeyboardModifiers modifiers, const GridTarget& t) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (ctrl && key == Qt::Key_Z)
        return undo(), true;
    if (ctrl && key == Qt::Key_Y)
        return redo(), true;
    if (ctrl && key == Qt::Key_R) {
        executeGroup(ExecuteMode::Repeat, t);
        return true;
    }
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
        if (t.box)
            deleteBox(*t.box);
        return true;
    } else if (!ctrl && (key == Qt::Key_C || key == Qt::Key_Z)) {
        // Plain C always asks which group to run (Select). Plain Z reuses the remembered group if
        // it still exists (Dialog).
        executeGroup(key == Qt::Key_C ? ExecuteMode::Select : ExecuteMode::Dialog, t);
        return true;
    } else {
        return false;
    }
    run(item, t);
    return true;
}

// changed is emitted only when a step was actually undone.
bool EffectOperations::undo() {
    if (gestureActive())
        return false;
    const UndoStep* step = m_history.undo();
    touch(step);
    if (step)
        Q_EMIT changed();
    return step != nullptr;
}

bool EffectOperations::redo() {
    if (gestureActive())
        return false;
    const UndoStep* step = m_history.redo();
    touch(step);
    if (step)
        Q_EMIT changed();
    return step != nullptr;
}

// Marks the new step's channels as touched and always announces a change.
void EffectOperations::recorded(const UndoStep* step) {
    touch(step);
    Q_EMIT changed();
}

// Keys are appended without removing duplicates, so the same channel can appear several times in
// m_touched.
void EffectOperations::touch(const UndoStep* step) {
    if (!step)
        return;
    for (const RowChange& row : step->rows)
        m_touched.push_back(row.channel);
    // A trigger list changed alone still goes out with the next publication.
    if (step->triggers && step->rows.empty())
        m_touched.push_back(0);
}

// Marks every channel of the current gesture box, after each move or chase pull.
void EffectOperations::touchBox() {
    for (const RawChan* c : m_commands.boxChannels(m_gestureBox))
        m_touched.push_back(c->key);
}

// Built on first use with the window as parent, and connected only once.
VxoToolBar* EffectOperations::toolBar() {
    if (!m_toolBar) {
        m_toolBar = new VxoToolBar(m_window);
        // The buttons act on the box on screen, and on nothing without one or mid-gesture.
        auto box = [this]() -> std::optional<SelectionBox> {
            // An empty boxOnScreen callback counts as no box.
            if (gestureActive() || !boxOnScreen)
                return std::nullopt;
            return boxOnScreen();
        };
        // The colour and chase buttons apply their values directly, without a dialog, and then
        // clear the box. The move and corner buttons only ask for a gesture.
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

// Returns the model as it stands after the dialog is accepted, or nothing on cancel.
std::optional<EffectEditorModel> EffectOperations::editColors(EffectEditorModel model) {
    ModifyEffectDialog dialog(model, m_session.prompts(), m_window);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return model;
}

// The result is the accepted start colour, or nothing if the dialog was cancelled.
std::optional<std::uint32_t> EffectOperations::pickColor(std::uint32_t start) {
    const auto chosen = editColors(EffectEditorModel::forColors(m_session.document(), start));
    return chosen ? std::optional(chosen->startColor) : std::nullopt;
}

// Needs a row that resolves. The colour dialog opens with the row's current colour.
void EffectOperations::channelColor(const GridTarget& t) {
    RawChan* c = t.row ? m_commands.row(*t.row) : nullptr;
    if (!c)
        return;
    const auto color = pickColor(c->color);
    if (!color)
        return;
    // The clicked row comes first, then every box channel, so a row that is inside the box is
    // listed twice.
    std::vector<RawChan*> touched{c};
    if (t.box)
        for (RawChan* r : m_commands.boxChannels(*t.box))
            touched.push_back(r);
    record("Channel Colour", touched, [&] { m_commands.channelColor(*t.row, *color, t.box); });
}

// A colour from the toolbar skips the dialog. From the menu, the dialog opens on white, and
// cancelling it records nothing.
void EffectOperations::effectColor(const SelectionBox& box, std::optional<std::uint32_t> color) {
    if (!color)
        color = pickColor(0xFFFFFF);
    if (color)
        record("Effect Colour", m_commands.boxChannels(box), [&] { m_commands.effectColor(box, *color); });
}

// The dialog opens with white, no end colour and level 100. The accepted level and start colour
// fill the box.
void EffectOperations::fill(const SelectionBox& box) {
    const auto chosen =
        editColors(EffectEditorModel::forColors(m_session.document(), 0xFFFFFF, std::nullopt, 100.0f));
    if (chosen)
        record("Fill", m_commands.boxChannels(box),
               [&] { m_commands.fill(box, chosen->level, chosen->startColor); });
}

void EffectOperations::chaseVertical(const SelectionBox& box,
                                     std::optional<std::pair<std::uint32_t, std::uint32_t>> colors) {
    // A vertical chase needs at least three rows. With fewer, nothing happens and no dialog opens.
    if (box.rows() < 3)
        return;
    if (!colors) {
        const auto chosen =
            editColors(EffectEditorModel::forColors(m_session.document(), 0x0000FF, 0x0000FFu));
        if (!chosen)
            return;
        colors = std::pair{chosen->startColor, chosen->endColor};
    }
    record("Chase Vertical", m_commands.boxChannels(box),
           [&] { m_commands.chaseVertical(box, colors->first, colors->second); });
}

void EffectOperations::chaseHorizontal(const SelectionBox& box,
                                       std::optional<std::pair<std::uint32_t, std::uint32_t>> colors) {
    // Refused boxes do nothing, with no dialog.
    if (!m_commands.horizontalChaseOffered(box))
        return;
    bool justShift = false;
    bool whole = false;
    // The toolbar gives the colours and leaves the colour-shift and whole-plane flags false. The
    // menu opens an OverControl dialog seeded with a ramp-up in the first row's colour. If the
    // first row does not resolve, the colour is 0 and both the RGB and pixel-plane flags are
    // false.
    if (!colors) {
        RawChan* first = m_commands.row(box.firstRow);
        EffectData over;
        over.E_Cmd = kRampUp;
        over.E_RGBcolor = first ? first->color : 0;
        EffectEditorModel model(over, m_session.document(), first && first->h_RGB != 0,
                                EffectEditorModel::Mode::OverControl, first && first->pixelPlane != 0);
        ModifyEffectDialog dialog(model, m_session.prompts(), m_window);
        if (dialog.exec() != QDialog::Accepted) {
            Q_EMIT boxCleared();
            return;
        }
        colors = std::pair{model.startColor, model.endColor};
        justShift = model.justColorShift;
        whole = model.pixelPlaneWhole;
    }
    record("Chase Horizontal", m_commands.boxChannels(box),
           [&] { m_commands.chaseHorizontal(box, colors->first, colors->second, justShift, whole); });
}

// Choices 0 to 3 are GroupAction values with matching labels in kGroupActionTexts; for example, 2
// records kGroupActionTexts[2]. Choice 4 deletes, 5 starts a move, and anything higher starts a
// chase corner.
void EffectOperations::groupAction(const SelectionBox& box) {
    GroupActionDialog dialog(m_window);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    const int i = *dialog.chosen();
    if (i <= 3) {
        record(kGroupActionTexts[i], m_commands.boxChannels(box),
               [&] { m_commands.groupAction(static_cast<GroupAction>(i), box); });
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
    // m_deleting refuses a second delete that starts while the first is still inside record().
    if (m_deleting)
        return; // one at a time
    m_deleting = true;
    NoProgress none;
    // A local NoProgress stands in when no progress sink is set; it lives only until this call
    // returns.
    Progress& progress = m_progress ? *m_progress : none;
    // The channel list comes from deleteChannels() and not from boxChannels().
    record("Delete", m_commands.deleteChannels(box), [&] { m_commands.deleteBox(box, progress); });
    m_deleting = false;
    Q_EMIT boxCleared();
}

void EffectOperations::deleteOne(const GridTarget& t) {
    // Works only on a single click with no box, and needs both a row and a cell.
    if (t.box || !t.row || !t.cell)
        return;
    RawChan* c = m_commands.row(*t.row);
    if (!c)
        return;
    record("Delete Effect", {c}, [&] { m_commands.deleteOne(*t.row, *t.cell); });
}

// Pastes with the box's first row and first cell as the corner. The target channels are listed
// before the paste changes them.
void EffectOperations::paste(const GridTarget& t) {
    if (!t.box)
        return;
    const auto targets = m_commands.pasteChannels(t.box->firstRow);
    record("Paste", targets, [&] { m_commands.paste(t.box->firstRow, t.box->firstCell); });
}

// Saving uses the pixel plane text filter; opening accepts any file. Both start in the home
// NutCracker folder.
std::optional<std::string> EffectOperations::chooseNutCracker(bool save) {
    FileRequest request;
    request.kind = save ? FileRequest::Kind::Save : FileRequest::Kind::Open;
    request.filter = save ? "VXO Pixel Plane Files (*.txt)" : "NutCracker Files (*.*)";
    request.startFolder = m_session.homeSubfolder("NutCracker");
    const auto chosen = m_files.choose(request);
    if (!chosen)
        return std::nullopt;
    // Only files of the NutCracker folder are used: the name is what counts.
    return chosen->filename().string();
}

// Works only on a pixel plane row, and needs a clicked cell and a chosen file.
void EffectOperations::pixelPanel(const GridTarget& t) {
    RawChan* c = t.row ? m_commands.row(*t.row) : nullptr;
    if (!c || !t.cell || c->pixelPlane == 0)
        return;
    const auto name = chooseNutCracker(false);
    if (!name)
        return;
    // The panel is added through addPixelPanelEffect and not through m_commands, but it is still
    // recorded for the one row.
    record("Pixel Panel", {c},
           [&] { addPixelPanelEffect(m_session, m_store, m_renderer, *c, *t.cell, *name); });
}

// Any earlier gesture is finished first, so at most one recording is open. The recording captures
// the box's channels before the move begins.
void EffectOperations::beginGroupGesture(const SelectionBox& box) {
    endGroupGesture();
    m_gestureBox = box;
    const auto channels = m_commands.boxChannels(box);
    m_gesture =
        std::make_unique<UndoStack::Recording>(m_history, "Move Group", std::span<RawChan* const>(channels));
}

// Returns the box after the move, or unchanged if nothing could move. For example, with delta 5,
// if moves of 5 and 4 are refused and 3 is accepted, the box moves 3 and the loop stops. If every
// step down to 1 is refused, no changed() is emitted.
SelectionBox EffectOperations::moveGroupBy(std::int64_t delta) {
    // A chase gesture blocks moving.
    if (!m_gesture || m_chasing)
        return m_gestureBox;
    // The group moves whole: when the whole way is refused (the sequence's edge, another
    // effect), as far towards it as it can go.
    for (std::int64_t d = delta; d != 0; d -= d > 0 ? 1 : -1) {
        const SelectionBox moved = m_commands.moveGroup(m_gestureBox, d);
        if (moved != m_gestureBox) {
            m_gestureBox = moved;
            touchBox();
            Q_EMIT changed();
            break;
        }
    }
    return m_gestureBox;
}

// Like beginGroupGesture(), but m_chasing makes moveGroupBy() do nothing and lets chaseTo() act.
void EffectOperations::beginChaseGesture(const SelectionBox& box) {
    endGroupGesture();
    m_gestureBox = box;
    m_chasing = true;
    const auto channels = m_commands.boxChannels(box);
    m_gesture =
        std::make_unique<UndoStack::Recording>(m_history, "Chase Group", std::span<RawChan* const>(channels));
}

void EffectOperations::chaseTo(BoxCorner corner, std::int64_t n) {
    if (!m_gesture || !m_chasing)
        return;
    // Each pull is shown from where the gesture began.
    m_gesture->revert();
    // m_gestureBox is not updated here, so a pull of 3 followed by a pull of 1 shows only the
    // effect of the pull of 1.
    m_commands.chaseGroup(m_gestureBox, corner, n);
    touchBox();
    Q_EMIT changed();
}

// If no chase is open, the pull is ignored, but any open gesture is still finished.
void EffectOperations::endChaseGesture(BoxCorner corner, std::int64_t n) {
    chaseTo(corner, n);
    endGroupGesture();
}

// Does nothing without a gesture. Otherwise it commits the recording as one undo step and clears
// the chase state.
void EffectOperations::endGroupGesture() {
    if (!m_gesture)
        return;
    m_gesture->finish();
    m_gesture.reset();
    m_chasing = false;
    Q_EMIT changed();
    Q_EMIT boxCleared();
}

// Show mode blocks it. The target channels are listed before the paste.
void EffectOperations::pasteWholeChannels(std::uint32_t firstSource, std::uint32_t lastSource,
                                          std::uint32_t target) {
    if (m_session.flags().showMode)
        return;
    record("Paste Whole Channels", m_commands.wholeChannelTargets(firstSource, lastSource, target),
           [&] { m_commands.pasteWholeChannels(firstSource, lastSource, target); });
}

// Does nothing in show mode or when the row does not resolve.
void EffectOperations::removeAllEffects(std::uint32_t row) {
    if (m_session.flags().showMode)
        return;
    if (RawChan* c = m_commands.row(row))
        record("Remove All Effects", {c}, [&] { m_commands.removeAllEffects(row); });
}

// Only keys in m_rows that still resolve to channels are listed. If none resolve, no file dialog
// opens.
void EffectOperations::dropPixelPlane() {
    std::vector<RawChan*> touched;
    for (GuidKey k : m_rows)
        if (RawChan* c = m_session.channels().findByKey(k))
            touched.push_back(c);
    if (touched.empty())
        return;
    const auto name = chooseNutCracker(false);
    if (!name)
        return;
    record("Drop Pixel Plane", touched,
           [&] { dropPixelPlaneEffect(m_session, m_store, m_renderer, m_rows, *name); });
}

// Asks for a save name, and is not passed through record().
void EffectOperations::makePixelPlane() {
    if (m_rows.empty())
        return;
    const auto name = chooseNutCracker(true);
    if (name)
        makePixelPlaneEffect(m_session, m_rows, *name);
}

// Editing templates is not an undo step; accepting only marks the session modified.
void EffectOperations::addGroup() {
    TemplateEditorModel model(m_session.tables().templates);
    TemplateEditorDialog dialog(model, m_session.tables().templates, m_session.keys(), m_session.prompts(),
                                m_window);
    if (dialog.exec() == QDialog::Accepted)
        m_session.flags().modified = true;
}

// Stops if the chosen name has no slot in the template table.
void EffectOperations::modifyGroup() {
    TemplateChooserDialog chooser(m_session.tables().templates, m_session.prompts(), m_window);
    if (chooser.exec() != QDialog::Accepted)
        return;
    const auto slot = findGroupSlot(m_session.tables().templates, chooser.chosen());
    if (!slot)
        return;
    TemplateEditorModel model(m_session.tables().templates, *slot);
    TemplateEditorDialog dialog(model, m_session.tables().templates, m_session.keys(), m_session.prompts(),
                                m_window);
    if (dialog.exec() == QDialog::Accepted)
        m_session.flags().modified = true;
}

// Ctrl+R repeats silently only once m_execution.confirmed is set; before that it falls back to
// Dialog. Select always opens the chooser, and Dialog opens it only when the remembered group name
// is not found. Every mode except Repeat shows the execution dialog with the chain length and the
// box size.
void EffectOperations::executeGroup(ExecuteMode mode, const GridTarget& t) {
    if (!t.box || m_session.flags().showMode)
        return;
    if (mode == ExecuteMode::Repeat && !m_execution.confirmed)
        mode = ExecuteMode::Dialog;
    const TemplateTable& table = m_session.tables().templates;
    if (mode == ExecuteMode::Select ||
        (mode == ExecuteMode::Dialog && !findGroupSlot(table, m_execution.groupName))) {
        TemplateChooserDialog chooser(table, m_session.prompts(), m_window);
        if (chooser.exec() != QDialog::Accepted)
            return;
        m_execution.groupName = chooser.chosen();
    }
    const auto slot = findGroupSlot(table, m_execution.groupName);
    if (!slot)
        return;
    if (mode != ExecuteMode::Repeat) {
        ExecutionDialog dialog(m_execution, chainLength(table, *slot), t.box->cells(), t.box->rows(),
                               m_session.prompts(), m_window);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // The runner uses the shared m_random, so its random state carries over from one run to the
    // next.
    CustomGroupRunner runner(m_session, m_store, m_renderer, m_rows, m_random);
    record("Custom Effect Group", m_commands.boxChannels(*t.box),
           [&] { runner.execute(*t.box, m_execution); });
    Q_EMIT boxCleared();
}

// Only trigger channels and a clicked cell are handled. An existing placement fixes the mode.
// Otherwise answering Yes keeps Execute, and any other answer gives Player.
void EffectOperations::triggerEvent(const GridTarget& t) {
    if (!t.row || !t.cell)
        return;
    RawChan* c = m_commands.row(*t.row);
    if (!c || !isTriggerChannel(*c))
        return;
    TriggerList& list = m_session.tables().triggers;
    const TriggerPlacement placement = findTriggerPlacement(*c, list, *t.cell);
    TriggerManagement::Mode mode = TriggerManagement::Mode::Execute;
    if (placement.mode)
        mode = *placement.mode;
    else if (m_session.prompts().askYesNo(kTriggerOrPlayerQuestion) != Answer::Yes)
        mode = TriggerManagement::Mode::Player;
    // The dialog edits a copy: the list and the cell change together, as one undo step.
    TriggerList edited = list;
    TriggerManagementDialog d(edited, mode, placement.preselected, m_session.prompts(), m_files,
                              [this] { return m_session.newKey(); }, m_session.workingFolder(), m_window);
    if (d.exec() == QDialog::Accepted) {
        record("Trigger Event", {c}, [&] {
            // An inner recording with no channels uses addTriggers() to bring the trigger list
            // into the step before the list is replaced.
            UndoStack::Recording r(m_history, "Trigger Event", {});
            r.addTriggers();
            list = std::move(edited);
            applyTriggerPlacement(*c, placement, *t.cell, d.output());
            m_session.flags().modified = true;
        });
        return;
    }
    Q_EMIT changed();
}

} // namespace vxo
