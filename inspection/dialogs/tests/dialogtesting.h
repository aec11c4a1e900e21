// What the dialog tests share: message boxes read and clicked on the
// screen, answered file and
// folder choosers, and acting on the next modal dialog from inside its
// event loop, as a user would.
#pragma once

#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/InspectionServices.h>

#include "screenboxes.h"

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

// Answers the open-file chooser with `file` ("" = cancelled) and records
// the captions and filters asked for.
class FileAnswer
{
public:
    explicit FileAnswer(QString file)
    {
        m_old = ptrl::SetFileChoiceHandler([this, file](QWidget*, const QString& caption, const QString& filter) {
            asked << caption + "|" + filter;
            return file;
        });
    }
    ~FileAnswer() { ptrl::SetFileChoiceHandler(m_old); }
    QStringList asked;

private:
    ptrl::FileChoiceHandler m_old;
};

class FolderAnswer
{
public:
    explicit FolderAnswer(QString folder)
    {
        m_old = ptrl::SetFolderChoiceHandler([folder](QWidget*, const QString&) { return folder; });
    }
    ~FolderAnswer() { ptrl::SetFolderChoiceHandler(m_old); }

private:
    ptrl::FolderChoiceHandler m_old;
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
