#pragma once

#include <functional>

#include <QApplication>
#include <QTimer>

namespace dizerivuz {

// Runs `inspect` on the modal widget of type T once it is up; it must close it.
template <class T> void WhenModalOpens(std::function<void(T *)> inspect, bool &seen) {
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect, &seen] {
        if (auto *modal = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            seen = true;
            inspect(modal);
        }
    });
    poll->start();
}

} // namespace dizerivuz
