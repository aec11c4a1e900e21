// What the dialog tests share: message boxes read and clicked on the
// screen, file and folder choosers answered on the screen by typing, and
// acting on the next modal dialog from inside its event loop, as a user
// would.
#pragma once

#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/InspectionServices.h>

#include "screenboxes.h"
#include "screenfiles.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

// Clicks button `answer` (0 "确定", 1 "取消") of every box the dialogs show
// on the screen and records each box's title and text.
class Boxes
{
public:
    explicit Boxes(int answer = 0)
    {
        m_clicker.answerBy([this, answer](const QString& title, const QString& text) {
            titles.push_back(title.toStdString());
            texts.push_back(text.toStdString());
            return answer;
        });
    }
    std::vector<std::string> titles, texts;

private:
    screenboxes::Clicker m_clicker;
};

// Answers each open-file chooser the dialogs show on the screen by typing
// `file` into it ("" = 取消) and records the captions and filters each
// showed ("打开DSM|*.asc").
class FileAnswer
{
public:
    explicit FileAnswer(QString file) : m_chooser(std::move(file)) {}
    QStringList asked() const
    {
        QStringList all;
        for (const screenfiles::Asked& a : m_chooser.asked())
            all << a.title + "|" + a.filters.join(";;");
        return all;
    }

private:
    screenfiles::Chooser m_chooser;
};

// Answers each folder chooser by typing `folder` (a folder that exists).
class FolderAnswer
{
public:
    explicit FolderAnswer(QString folder) : m_chooser(std::move(folder)) {}

private:
    screenfiles::Chooser m_chooser;
};

// Once a modal dialog of type T is up, runs `act` on it (polls every 10 ms;
// the timer goes when it has acted).
template <class T>
void onNextModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

} // namespace dialogtest
