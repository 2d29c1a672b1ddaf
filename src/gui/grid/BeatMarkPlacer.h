#pragma once

#include <QObject>
#include <QPointer>

namespace vxo {

class EffectOperations;
class MyRightView;
class Session;
class Transport;

// While the song plays with "Beat Track Active", Ctrl pressed alone or a left click on the grid
// places a beat mark at the playing cell, one undo step each. It sits in front of the grid's
// other handlers, so the click neither draws a box nor takes hold of an effect meanwhile.
class BeatMarkPlacer : public QObject {
    Q_OBJECT
public:
    BeatMarkPlacer(MyRightView& view, Transport& transport, EffectOperations& ops, Session& session);

    // Places a mark now, as the key or the click does; false when none was placed.
    bool place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MyRightView& m_view;
    QObject* m_viewport;
    // The window's members go before its child widgets, whose teardown still sends events here.
    QPointer<Transport> m_transport;
    QPointer<EffectOperations> m_ops;
    Session& m_session;
};

} // namespace vxo
