// File and folder choosers answered on the screen as a person answers them,
// for tests that run a program's windows in their own process under a
// display (header only; the test links Qt Widgets). Each QFileDialog the
// program shows is read as it shows (its title, its filters, its folder) and,
// once it has been up a moment, the chosen path is typed into its name field
// through the X server (xdotool, real keys) and Return pressed; an empty
// answer presses 取消 (Escape). Nothing is installed into the program: the
// chooser is its own, and it returns what was typed.
//
//     screenfiles::Chooser files("/tmp/x/roads.shp");   // every chooser gets this path
//     window.importButton->click();                       // the chooser shows, is read and answered
//     EXPECT_EQ(files.asked().size(), 1);
//     EXPECT_TRUE(files.asked()[0].filters.join(';').contains("*.shp"));
//
// A chooser asking to save over a file that exists shows Qt's own question;
// answer it with a screenboxes::Clicker beside this one.
#pragma once

#include "screenwatch.h"

#include <QFileDialog>
#include <QHash>
#include <QLineEdit>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace screenfiles {

// What a chooser showed when it was answered.
struct Asked
{
    QString title;       // its window title ("打开文件")
    QStringList filters; // its name filters ("图片 (*.png *.jpg)")
    QString folder;      // the folder it opened in
    bool folderOnly = false;
    bool save = false;
};

class Chooser
{
public:
    explicit Chooser(QString path = QString()) : m_path(std::move(path)) {}
    Chooser(const Chooser&) = delete;
    Chooser& operator=(const Chooser&) = delete;

    // The path typed after reading the chooser; "" cancels it.
    void answerBy(std::function<QString(const Asked&)> choose) { m_choose = std::move(choose); }
    void answer(const QString& path)
    {
        m_choose = nullptr;
        m_path = path;
    }

    QList<Asked> asked() const { return m_asked; }
    void clear() { m_asked.clear(); }
    // Runs the event loop until `count` choosers have been answered.
    bool waitFor(int count, int timeoutMs = 10000)
    {
        return screenwatch::Watcher::waitUntil([&] { return m_asked.size() >= count; }, timeoutMs);
    }

private:
    static bool isChooser(QWidget* w) { return qobject_cast<QFileDialog*>(w) && w->isVisible(); }
    static void xdotool(const QStringList& args) { QProcess::execute(QStringLiteral("xdotool"), args); }

    // The name field clicked, its text replaced by the path and Return
    // pressed; a cancel is Escape.
    static void type(QFileDialog* d, const QString& path)
    {
        const QString window = QString::number(d->winId());
        xdotool({QStringLiteral("windowraise"), window});
        if (path.isEmpty()) {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                     QStringLiteral("--window"), window, QStringLiteral("Escape")});
            return;
        }
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || !name->isVisible())
            return;
        const QPoint at = name->mapToGlobal(name->rect().center());
        // (xdotool's type takes every word after it as text: its own call.)
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1"), QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), path});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // Read the first time; typed again after 3 s if the keys went unseen (a
    // completer's popup can take the first Return).
    void answerChooser(QWidget* w, bool first)
    {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (first) {
            Asked a;
            a.title = d->windowTitle();
            a.filters = d->nameFilters();
            a.folder = d->directory().absolutePath();
            a.folderOnly = d->fileMode() == QFileDialog::Directory || d->testOption(QFileDialog::ShowDirsOnly);
            a.save = d->acceptMode() == QFileDialog::AcceptSave;
            m_asked << a;
            m_typed[w] = m_choose ? m_choose(a) : m_path;
        }
        type(d, m_typed.value(w));
    }

    QString m_path;
    std::function<QString(const Asked&)> m_choose;
    QList<Asked> m_asked;
    QHash<QWidget*, QString> m_typed; // what each chooser up was given
    // Last, so that it goes first: its end answers choosers still up.
    screenwatch::Watcher m_watch{"screenfiles", isChooser, [this](QWidget* w, bool first) { answerChooser(w, first); }};
};

} // namespace screenfiles
