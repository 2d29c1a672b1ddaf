/*
 * Places beat marks while the transport is in beat-track placing mode. It filters events on the
 * grid view and its viewport. A lone Ctrl press, or a left click on the viewport, asks
 * EffectOperations for a mark at the transport's playing cell and swallows the event. All other
 * events pass through.
 */
#include "grid/BeatMarkPlacer.h"

#include "grid/EffectOperations.h"
#include "grid/MyRightView.h"
#include "audio/Transport.h"
#include "editor/BeatMarks.h"
#include "session/Session.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace vxo {

BeatMarkPlacer::BeatMarkPlacer(MyRightView& view, Transport& transport, EffectOperations& ops,
                               Session& session)
    : QObject(&view), m_view(view), m_viewport(view.viewport()), m_transport(&transport), m_ops(&ops),
      m_session(session) {
    // Installed last, so it sees the events before the editing commands do.
    view.installEventFilter(this);
    view.viewport()->installEventFilter(this);
}

bool BeatMarkPlacer::place() {
    // These QPointers turn null once the transport or the operations are destroyed.
    if (!m_transport || !m_ops)
        return false;
    const auto cell = m_transport->playingCell();
    RawChan* beat = beatTrackChannel(m_session);
    // No mark is placed when nothing is playing, no beat-track channel exists, or show mode is on.
    if (!cell || !beat || m_session.flags().showMode)
        return false;
    return m_ops->placeBeatMark(*cell);
}

bool BeatMarkPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (!m_transport || !m_transport->beatTrackPlacing())
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The press is the beat: a held key repeating is not.
        if (key->key() != Qt::Key_Control || key->isAutoRepeat())
            return false;
        place();
        // The press is consumed even when no mark was placed, so Ctrl never reaches the editing
        // commands while placing.
        return true;
    }
    if (watched == m_viewport && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The click hands focus to the view, so the next Ctrl press arrives here.
        m_view.setFocus();
        place();
        return true;
    }
    return false;
}

} // namespace vxo
