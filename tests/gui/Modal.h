#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace vxo::test {

// Answers the next modal dialog of type T once it is up.
template <typename T> void whenModal(std::function<void(T&)> answer) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(*d);
        }
    });
    timer->start(5);
}

} // namespace vxo::test
