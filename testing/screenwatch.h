// A program's top-level windows of one kind watched as a person watches the
// screen, for tests that run the program's windows in their own process
// under a display (header only; the test links Qt Widgets). Each window of
// the kind that shows is given a moment to be read, then answered (a box
// clicked, a chooser typed into), and answered again after 3 s if the input
// went unseen. screenboxes::Clicker and screenfiles::Chooser are built on it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace screenwatch {

class Watcher
{
public:
    // `is` tells a window of the kind that is up; `answer(w, first)` answers
    // one, `first` the first time it does.
    Watcher(const char* who, std::function<bool(QWidget*)> is, std::function<void(QWidget*, bool first)> answer)
        : m_is(std::move(is)), m_answer(std::move(answer))
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            std::fprintf(stderr, "%s: nothing can be answered on the \"%s\" platform (the test needs a display)\n", who,
                         qPrintable(QGuiApplication::platformName()));
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(50);
    }
    // Windows still up are answered before the test goes on (one shown
    // without waiting for its answer needs the event loop for that).
    ~Watcher()
    {
        waitUntil([this] { return showing() == 0; }, 10000);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    int showing() const
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += m_is(w);
        return n;
    }
    // Runs the event loop until `done` or the time is up; gives `done`.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < timeoutMs)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

private:
    struct Shown
    {
        QPointer<QWidget> window;
        QElapsedTimer since;
        QElapsedTimer answered; // invalid until answered
    };

    void look()
    {
        if (m_looking)
            return;
        m_looking = true;
        m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(),
                                     [](const Shown& s) { return !s.window || !s.window->isVisible(); }),
                      m_shown.end());
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!m_is(w))
                continue;
            auto it = std::find_if(m_shown.begin(), m_shown.end(), [w](const Shown& s) { return s.window == w; });
            if (it == m_shown.end()) {
                // A person reads the window first: input in its first
                // moments can go unseen.
                Shown s;
                s.window = w;
                s.since.start();
                m_shown.push_back(s);
                continue;
            }
            if (it->since.elapsed() < 400 || (it->answered.isValid() && it->answered.elapsed() < 3000))
                continue;
            const bool first = !it->answered.isValid();
            it->answered.start();
            m_answer(w, first);
        }
        m_looking = false;
    }

    std::function<bool(QWidget*)> m_is;
    std::function<void(QWidget*, bool)> m_answer;
    QTimer m_timer;
    QList<Shown> m_shown;
    bool m_looking = false;
};

} // namespace screenwatch
