// Message boxes answered on the screen as a person answers them, for tests
// that run a program's windows in their own process under a display (header
// only; the test links Qt Widgets). Each box the program shows — Framekit's
// myMessageBox, the station's MyMessageBox or a QMessageBox, a visible
// top-level window — is read as it shows (its title and its text) and, once
// it has been up a moment, one of its push buttons is clicked through the X
// server (xdotool, real input).
// Nothing is installed into the program: its boxes are its own, and a modal
// one returns the answer the click gave.
//
//     screenboxes::Clicker boxes;          // the first button ("确定") of every box
//     dialog.pushButton_new->click();      // the box shows, is read and clicked
//     EXPECT_EQ(boxes.texts(), QStringList({"新建成功！"}));
//
// Buttons are counted from the left among those the box shows (Framekit:
// 0 "确定" or "保存", then "取消", or "不保存" then "取消"; the station: 0
// "取消" then "确定", or its one button).
#pragma once

#include "screenwatch.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace screenboxes {

// The push buttons a box shows, from the left.
inline QList<QPushButton*> buttonsOf(QWidget* box)
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->isVisible())
            buttons << b;
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return buttons;
}

class Clicker
{
public:
    explicit Clicker(int button = 0) : m_button(button) {}
    Clicker(const Clicker&) = delete;
    Clicker& operator=(const Clicker&) = delete;

    // The button chosen after reading the box (its title and text), as a
    // person answers; without a chooser, the constructor's button.
    void answerBy(std::function<int(const QString& title, const QString& text)> choose) { m_choose = std::move(choose); }
    // The same, the button named by its label ("确定", "取消"): a program's
    // boxes show different rows of buttons, so "确定" is not always at one place.
    void answerByLabel(std::function<QString(const QString& title, const QString& text)> choose)
    {
        answerBy([this, choose](const QString& title, const QString& text) {
            const QString label = choose(title, text);
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!isBox(w) || titleOf(w) != title || textOf(w) != text)
                    continue;
                const QList<QPushButton*> buttons = buttonsOf(w);
                for (int i = 0; i < buttons.size(); ++i)
                    if (buttons[i]->text() == label)
                        return i;
            }
            std::fprintf(stderr, "screenboxes: the box \"%s|%s\" shows no button \"%s\"; its first is clicked\n",
                         qPrintable(title), qPrintable(text), qPrintable(label));
            return 0;
        });
    }

    // What the boxes answered so far said, and their titles, in order.
    QStringList texts() const { return m_texts; }
    QStringList titles() const { return m_titles; }
    // Each as "<title><between><text>" ("提示|新建成功！").
    QStringList titledTexts(const QString& between = QStringLiteral("|")) const
    {
        QStringList all;
        for (int i = 0; i < m_texts.size(); ++i)
            all << m_titles[i] + between + m_texts[i];
        return all;
    }
    void clear()
    {
        m_texts.clear();
        m_titles.clear();
    }
    // Runs the event loop until `count` boxes have been answered (a box
    // that does not wait for its answer is answered from the event loop).
    bool waitFor(int count, int timeoutMs = 10000)
    {
        return screenwatch::Watcher::waitUntil([&] { return m_texts.size() >= count; }, timeoutMs);
    }

private:
    // The station's box is frameless: its title is a label of its own.
    static bool isStationBox(QWidget* w) { return w->objectName() == QLatin1String("MyMessageBox"); }
    static bool isBox(QWidget* w)
    {
        return w->isVisible()
            && (qobject_cast<QMessageBox*>(w) || w->objectName() == QLatin1String("myMessageBox") || isStationBox(w));
    }
    static QString textOf(QWidget* box)
    {
        if (auto* m = qobject_cast<QMessageBox*>(box))
            return m->text();
        const QString name = isStationBox(box) ? QStringLiteral("label_3") : QStringLiteral("label_Content");
        auto* label = box->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    static QString titleOf(QWidget* box)
    {
        auto* label = isStationBox(box) ? box->findChild<QLabel*>(QStringLiteral("label_9")) : nullptr;
        return label ? label->text() : box->windowTitle();
    }
    static void click(QWidget* box, int button)
    {
        const QList<QPushButton*> buttons = buttonsOf(box);
        if (button < 0 || button >= buttons.size())
            return;
        // Brought to the front first, as a person brings a box that another
        // window covers (a box that does not wait for its answer can be).
        const QPoint at = buttons[button]->mapToGlobal(buttons[button]->rect().center());
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowraise"), QString::number(box->winId()), QStringLiteral("mousemove"),
                           QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    // Read the first time; clicked again after 3 s if the click went unseen.
    void answerBox(QWidget* w, bool first)
    {
        if (first) {
            m_texts << textOf(w);
            m_titles << titleOf(w);
            m_clicked[w] = m_choose ? m_choose(m_titles.last(), m_texts.last()) : m_button;
        }
        click(w, m_clicked.value(w));
    }

    int m_button;
    std::function<int(const QString&, const QString&)> m_choose;
    QStringList m_texts, m_titles;
    QHash<QWidget*, int> m_clicked; // the button each box up was given
    // Last, so that it goes first: its end answers boxes still up.
    screenwatch::Watcher m_watch{"screenboxes", isBox, [this](QWidget* w, bool first) { answerBox(w, first); }};
};

} // namespace screenboxes
