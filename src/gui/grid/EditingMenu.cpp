// The grid's editing commands: the Effects and Pixel Plane menus, the effect defaults, the
// fast-delete caution, undo and redo and the cross hairs, and the grid's own editing gestures.
#include "grid/EditingMenu.h"

#include "audio/AudioPane.h"
#include "editor/GridRows.h"
#include "grid/EffectDialogs.h"
#include "grid/EffectOperations.h"
#include "grid/MyRightView.h"
#include "output/LiveOutput.h"
#include "session/Session.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

namespace vxo {

namespace {

// Sits in front of the grid view: opens "Effect Operations" on a right click, takes the
// editing keys, records the grid's own placing and drags in the undo history, and drives the
// group move and corner chase gestures.
class GridEditFilter : public QObject {
public:
    GridEditFilter(MyRightView& view, EffectOperations& ops, const GridRows& rows)
        : QObject(&view), m_view(view), m_viewport(view.viewport()), m_ops(ops), m_rows(rows) {
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
        connect(&ops, &EffectOperations::changed, &view, &MyRightView::effectsChanged);
        connect(&ops, &EffectOperations::boxCleared, &view, &MyRightView::cancel);
        // The window's members go before its child widgets: a click still queued must not
        // reach the editing commands once they are gone.
        connect(&ops, &EffectOperations::closing, this, [this] { m_closed = true; });
        connect(&ops, &EffectOperations::scrollRequested, &view,
                [this](bool toEnd) { m_view.scrollToRow(toEnd ? m_rows.rows.size() : 0); });
        connect(&ops, &EffectOperations::moveGroupRequested, this,
                [this](const SelectionBox& b) { startGesture(Gesture::Move, b); });
        connect(&ops, &EffectOperations::chaseCornerRequested, this,
                [this](const SelectionBox& b) { startGesture(Gesture::Corner, b); });
        connect(&ops, &EffectOperations::modifyRequested, &view,
                [this](std::uint32_t row, std::uint32_t cell) {
                    m_view.modifyEffectAt({cell, row});
                });
        // The view's own placing and effect editor go into the history too.
        view.recordEdit = [&ops](std::string_view description, const std::vector<RawChan*>& channels,
                                 const std::function<void()>& edit) {
            ops.record(description, channels, edit);
        };
        ops.boxOnScreen = [this] {
            return target(std::nullopt).box;
        };
    }

protected:
    // Events still arrive while the view is being destroyed, when it is no longer a scroll
    // area: compare with the viewport kept from the start, never ask the view for it here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Mid-gesture the window's shortcuts (undo, redo, save) wait: the key comes here.
        if (event->type() == QEvent::ShortcutOverride && (m_gesture != Gesture::None || m_view.dragging())) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return key(static_cast<QKeyEvent*>(event));
        if (watched == m_viewport && event->type() == QEvent::MouseButtonPress)
            return press(static_cast<QMouseEvent*>(event));
        if (watched == m_viewport && event->type() == QEvent::MouseMove && m_gesture != Gesture::None)
            return move(static_cast<QMouseEvent*>(event));
        return false;
    }

private:
    enum class Gesture { None, Move, Corner };

    GridTarget target(std::optional<GridPoint> point) const {
        GridTarget t;
        if (m_view.boxActive() && m_view.box())
            t.box = selectionOf(*m_view.box());
        if (point) {
            t.row = static_cast<std::uint32_t>(point->row);
            t.cell = point->cell;
        }
        return t;
    }

    static bool scrollKey(int key) {
        switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
        }
    }

    // During a gesture (a drag, a group move, a corner chase) Esc ends it where it stands as
    // one undo step, the scroll keys scroll, and every other key is ignored: an edit, undo
    // or redo in the middle would tangle with the gesture's step.
    bool key(QKeyEvent* e) {
        if (m_gesture != Gesture::None || m_view.dragging()) {
            if (e->key() == Qt::Key_Escape) {
                endGesture();
                return true;
            }
            return !scrollKey(e->key());
        }
        return m_ops.key(e->key(), e->modifiers(), target(std::nullopt));
    }

    void endGesture() {
        if (m_view.dragging()) {
            m_view.cancel(); // lets go of the effect where it is and renders its row again
            finishDrag();
        }
        if (m_gesture != Gesture::None) {
            m_gesture = Gesture::None;
            m_ops.endGroupGesture();
        }
    }

    bool press(QMouseEvent* e) {
        const QPoint pos = e->position().toPoint();
        const auto point = m_view.view().pointToCell(pos.x(), pos.y());
        if (m_gesture != Gesture::None) {
            if (!point)
                return true;
            if (!m_anchor) {
                m_anchor = point->cell;
                m_pulled = point->cell;
                m_cornerTop = point->row <= m_box.firstRow;
                m_cornerLeft = point->cell <= m_box.firstCell;
                return true;
            }
            if (m_gesture == Gesture::Corner) {
                m_ops.endChaseGesture(corner(), std::int64_t{point->cell} - std::int64_t{*m_anchor});
            } else {
                m_ops.endGroupGesture();
            }
            m_gesture = Gesture::None;
            return true;
        }
        if (e->button() == Qt::RightButton) {
            std::unique_ptr<QMenu> menu(m_ops.contextMenu(target(point), &m_view));
            menu->exec(e->globalPosition().toPoint());
            return true;
        }
        if (e->button() != Qt::LeftButton)
            return false;
        // A drag may start here: its row is recorded until the view lets go of it (a later
        // click ends the drag; the check runs once the view has taken the click).
        // A click a waiting library insert takes is no drag.
        if (point && !m_closed && !m_view.busy() && !m_view.waitingClick && !m_ops.dragRecording() &&
            point->row < m_rows.rows.size())
            m_ops.beginDrag(static_cast<std::uint32_t>(point->row));
        QMetaObject::invokeMethod(
            this, [this] { finishDrag(); }, Qt::QueuedConnection);
        return false;
    }

    void finishDrag() {
        if (!m_closed && m_ops.dragRecording() && !m_view.dragging())
            m_ops.endDrag();
    }

    bool move(QMouseEvent* e) {
        const QPoint pos = e->position().toPoint();
        const auto cell = m_view.view().columnToCell(pos.x());
        if (m_gesture == Gesture::Move && m_anchor && cell && *cell != *m_anchor) {
            const SelectionBox was = m_box;
            m_box = m_ops.moveGroupBy(std::int64_t{*cell} - std::int64_t{*m_anchor});
            // The anchor goes as far as the group went, so a refused move keeps the mouse's
            // hold on the group.
            m_anchor = static_cast<std::uint32_t>(std::int64_t{*m_anchor} + std::int64_t{m_box.firstCell} -
                                                  std::int64_t{was.firstCell});
            m_view.showBox({m_box.firstCell, m_box.lastCell, m_box.firstRow, m_box.lastRow});
        } else if (m_gesture == Gesture::Corner && m_anchor && cell && *cell != m_pulled) {
            // The spread follows the mouse; the next click keeps it.
            m_pulled = *cell;
            m_ops.chaseTo(corner(), std::int64_t{*cell} - std::int64_t{*m_anchor});
        }
        return true;
    }

    BoxCorner corner() const {
        return m_cornerTop ? (m_cornerLeft ? BoxCorner::TopLeft : BoxCorner::TopRight)
                           : (m_cornerLeft ? BoxCorner::BottomLeft : BoxCorner::BottomRight);
    }

    void startGesture(Gesture g, const SelectionBox& box) {
        m_gesture = g;
        m_box = box;
        m_anchor.reset();
        if (g == Gesture::Corner)
            m_ops.beginChaseGesture(box);
        else
            m_ops.beginGroupGesture(box);
    }

    MyRightView& m_view;
    QObject* m_viewport;
    EffectOperations& m_ops;
    const GridRows& m_rows;
    bool m_closed = false;
    Gesture m_gesture = Gesture::None;
    SelectionBox m_box;
    std::optional<std::uint32_t> m_anchor;
    std::uint32_t m_pulled = 0;
    bool m_cornerTop = false;
    bool m_cornerLeft = false;
};

} // namespace

EditingMenu::EditingMenu(MenuHost& host, const MenuParts& parts)
    : m_host(host), m_session(parts.session), m_editing(parts.editing) {
    QWidget& window = host.mainWindow();
    LiveOutput& live = parts.live;
    connect(&m_editing, &EffectOperations::changed, this, [this, &window, &live] {
        window.update();
        // While output is active the lights take what the edit changed at their next cell.
        live.republish(m_editing.takeTouched());
    });

    const std::pair<MenuId, void (EffectOperations::*)()> menu[] = {
        {MenuId::AddACustomEffectGroup, &EffectOperations::addGroup},
        {MenuId::ModifyCustomEffectGroup, &EffectOperations::modifyGroup},
        {MenuId::DropPixelPlaneEffectOntoRgbChannels, &EffectOperations::dropPixelPlane},
        {MenuId::MakePixelPlaneEffectFromRgbChannels, &EffectOperations::makePixelPlane},
    };
    for (const auto& [id, run] : menu) {
        QAction* a = m_host.action(id);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, run = run] {
            if (m_session.flags().showMode)
                return;
            (m_editing.*run)();
            m_host.afterCommand();
        });
    }

    const std::pair<MenuId, std::uint16_t> defaults[] = {
        {MenuId::RampUp, kRampUp}, {MenuId::RampDown, kRampDown}, {MenuId::Level, kLevel}};
    for (const auto& [id, kind] : defaults) {
        QAction* a = m_host.action(id);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, kind = kind] { editDefaults(kind); });
    }

    QAction* caution = m_host.action(MenuId::FastDeleteCaution);
    caution->setCheckable(true);
    caution->setChecked(m_editing.fastDeleteCaution());
    caution->setEnabled(true);
    connect(caution, &QAction::toggled, this, [this](bool on) { m_editing.setFastDeleteCaution(on); });

    // Undo and redo of every grid edit, until the sequence closes.
    QAction* undo = m_host.action(MenuId::Undo);
    undo->setEnabled(true);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo->setShortcutContext(Qt::WindowShortcut);
    QAction* redo = m_host.action(MenuId::Redo);
    redo->setEnabled(true);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo->setShortcutContext(Qt::WindowShortcut);
    connect(undo, &QAction::triggered, this, &EditingMenu::undoLastEffect);
    connect(redo, &QAction::triggered, this, [this] {
        if (!m_session.flags().showMode)
            m_editing.redo();
        m_host.afterCommand();
    });
    // The transport panel's button also gives the focus back to the grid.
    if (auto* button = window.findChild<QPushButton*>("UnDo"))
        connect(button, &QPushButton::clicked, this, &EditingMenu::undoLastEffect);
    MyRightView& view = parts.view;
    new GridEditFilter(view, m_editing, parts.grid);

    QAction* crossHairs = m_host.action(MenuId::CrosshairsOnOff);
    crossHairs->setCheckable(true);
    crossHairs->setEnabled(true);
    connect(crossHairs, &QAction::triggered, &view, [&view](bool on) { view.setCrosshair(on); });
    Audio& audioPane = parts.audioPane;
    connect(&view, &MyRightView::crosshairToggled, this, [this, crossHairs, &audioPane](bool on) {
        crossHairs->setChecked(on);
        m_session.document().CursorIsCrossHair = on ? 1 : 0;
        if (!on)
            audioPane.update();
    });
}

void EditingMenu::editDefaults(std::uint16_t kind) {
    if (m_session.flags().showMode)
        return;
    EffectEditorModel model = EffectEditorModel::forDefaults(kind, m_session.document());
    ModifyEffectDialog dialog(model, m_session.prompts(), &m_host.mainWindow());
    if (dialog.exec() == QDialog::Accepted) {
        model.storeDefaults(m_session.document());
        m_session.flags().modified = true;
    }
}

void EditingMenu::undoLastEffect() {
    if (!m_session.flags().showMode)
        m_editing.undo();
    m_host.afterCommand();
}

} // namespace vxo
