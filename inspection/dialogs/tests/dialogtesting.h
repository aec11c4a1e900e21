// What the dialog tests share: recorded message boxes, answered file and
// folder choosers, and acting on the next modal dialog from inside its
// event loop, as a user would.
#pragma once

#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/InspectionServices.h>

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

// Records every message box (title and text) and answers `answer`.
class Boxes
{
public:
    explicit Boxes(int answer = 0)
    {
        m_old = ptrl::SetMessageBoxHandler([this, answer](QWidget*, const std::string& title, const std::string& text,
                                                          ptrl::MessageType, ptrl::MessageButtonType) {
            titles.push_back(title);
            texts.push_back(text);
            return answer;
        });
    }
    ~Boxes() { ptrl::SetMessageBoxHandler(m_old); }
    std::vector<std::string> titles, texts;

private:
    ptrl::MessageBoxHandler m_old;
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
