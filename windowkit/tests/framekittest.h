// Drives modal dialogs from inside their event loop, as a user would.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace framekittest {

// Once a modal dialog of type T other than `except` is up, runs act on it.
template <class T>
void onNextModal(std::function<void(T*)> act, QWidget* except = nullptr)
{
    QTimer* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, except] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || dialog == except || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

} // namespace framekittest
