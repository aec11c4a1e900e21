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

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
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
    explicit Chooser(QString path = QString()) : m_path(std::move(path))
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            std::fprintf(stderr, "screenfiles: no chooser can be answered on the \"%s\" platform (the test needs a display)\n",
                         qPrintable(QGuiApplication::platformName()));
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(50);
    }
    // Choosers still up are answered before the test goes on.
    ~Chooser()
    {
        QElapsedTimer t;
        t.start();
        while (showing() > 0 && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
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
        QElapsedTimer t;
        t.start();
        while (m_asked.size() < count && t.elapsed() < timeoutMs)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return m_asked.size() >= count;
    }

private:
    struct Shown
    {
        QPointer<QFileDialog> dialog;
        QElapsedTimer since;
        QElapsedTimer answered; // invalid until answered
        QString path;
    };

    static QFileDialog* chooserOf(QWidget* w)
    {
        auto* d = qobject_cast<QFileDialog*>(w);
        return d && d->isVisible() ? d : nullptr;
    }
    static int showing()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += chooserOf(w) != nullptr;
        return n;
    }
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

    void look()
    {
        if (m_looking)
            return;
        m_looking = true;
        m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(),
                                     [](const Shown& s) { return !s.dialog || !s.dialog->isVisible(); }),
                      m_shown.end());
        for (QWidget* w : QApplication::topLevelWidgets()) {
            QFileDialog* d = chooserOf(w);
            if (!d)
                continue;
            auto it = std::find_if(m_shown.begin(), m_shown.end(), [d](const Shown& s) { return s.dialog == d; });
            if (it == m_shown.end()) {
                Shown s;
                s.dialog = d;
                s.since.start();
                m_shown.push_back(s);
                continue;
            }
            if (it->since.elapsed() < 400 || (it->answered.isValid() && it->answered.elapsed() < 3000))
                continue;
            if (!it->answered.isValid()) {
                Asked a;
                a.title = d->windowTitle();
                a.filters = d->nameFilters();
                a.folder = d->directory().absolutePath();
                a.folderOnly = d->fileMode() == QFileDialog::Directory || d->testOption(QFileDialog::ShowDirsOnly);
                a.save = d->acceptMode() == QFileDialog::AcceptSave;
                m_asked << a;
                it->path = m_choose ? m_choose(a) : m_path;
            }
            // Again after 3 s if the keys went unseen (a completer's popup
            // can take the first Return).
            it->answered.start();
            type(d, it->path);
        }
        m_looking = false;
    }

    QTimer m_timer;
    QString m_path;
    std::function<QString(const Asked&)> m_choose;
    QList<Shown> m_shown;
    QList<Asked> m_asked;
    bool m_looking = false;
};

} // namespace screenfiles
