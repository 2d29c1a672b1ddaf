// The main frame's editing commands: the Effects and Pixel Plane menus, the fast-delete
// caution, undo and redo.
#include "CMainFrame.h"
#include "EffectOperations.h"
#include "session/Session.h"

#include <QAction>
#include <QPushButton>

namespace vxo {

void CMainFrame::connectEditingCommands() {
    m_editing = std::make_unique<EffectOperations>(m_session, m_store, m_grid.rows, m_files, this);
    connect(m_editing.get(), &EffectOperations::changed, this, [this] { update(); });

    const std::pair<const char*, void (EffectOperations::*)()> menu[] = {
        {"Add a Custom Effect Group", &EffectOperations::addGroup},
        {"Modify Custom Effect Group", &EffectOperations::modifyGroup},
        {"Drop Pixel Plane Effect onto RGB Channels", &EffectOperations::dropPixelPlane},
        {"Make Pixel Plane Effect from RGB Channels", &EffectOperations::makePixelPlane},
    };
    for (const auto& [text, run] : menu) {
        QAction* a = action(text);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, run = run] {
            if (m_session.flags().showMode)
                return;
            (m_editing.get()->*run)();
            afterCommand();
        });
    }

    QAction* caution = action("Turn OFF/ON  FAST Delete Caution Message");
    caution->setCheckable(true);
    caution->setChecked(m_editing->fastDeleteCaution());
    caution->setEnabled(true);
    connect(caution, &QAction::toggled, this, [this](bool on) { m_editing->setFastDeleteCaution(on); });

    // Undo and redo of every grid edit, until the sequence closes.
    auto* undo = new QAction("Undo", this);
    undo->setObjectName("Undo");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo->setShortcutContext(Qt::WindowShortcut);
    auto* redo = new QAction("Redo", this);
    redo->setObjectName("Redo");
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo->setShortcutContext(Qt::WindowShortcut);
    addAction(undo);
    addAction(redo);
    m_actions.emplace("Undo", undo);
    m_actions.emplace("Redo", redo);
    connect(undo, &QAction::triggered, this, &CMainFrame::undoLastEffect);
    connect(redo, &QAction::triggered, this, [this] {
        if (!m_session.flags().showMode)
            m_editing->redo();
        afterCommand();
    });
    if (auto* button = findChild<QPushButton*>("UnDoLastEffect"))
        connect(button, &QPushButton::clicked, this, &CMainFrame::undoLastEffect);
}

void CMainFrame::undoLastEffect() {
    if (!m_session.flags().showMode)
        m_editing->undo();
    afterCommand();
}

} // namespace vxo
