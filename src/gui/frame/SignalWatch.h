#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vxo {

// Turns SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl C) into a call on the Qt event loop:
// the handler only writes a byte to a pipe, and the loop reads it and calls `onSignal`, where
// anything may be done. One per process.
class SignalWatch : public QObject {
public:
    explicit SignalWatch(std::function<void()> onSignal, QObject* parent = nullptr);
    ~SignalWatch() override;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then end the
    // process as they would by default).
    bool installed() const { return m_installed; }

private:
    void drain();

    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace vxo
