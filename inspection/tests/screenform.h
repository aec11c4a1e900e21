// The inspection windows' own forms (node, observation, anomaly attribute,
// layer suffixes, a projection text) filled on the screen as a person fills
// them, for tests that run the windows in their own process under a
// display. Each form the windows show is read as it shows (its named
// fields, which of them are shown) and, once it has been up a moment, each
// field given is clicked, its text replaced by typing (real keys through the
// X server: xdotool, and spare key codes for Chinese text) and the button of
// the given text clicked. Nothing is installed into the windows: the form is
// theirs and returns what was typed.
//
//     inspectiontest::Form form("ko_stationdlg", {{"lineEdit_stationname", "陕京线"}});
//     station->OnNewNode();                                 // the form shows, is filled, 确定 clicked
//     EXPECT_EQ(form.shown()[0].values["lineEdit_stationname"], "");
//
// A form is found by its object name or its class ("QInputDialog"), a field
// by its object name or, when it has none, its class ("QPlainTextEdit"). Fields:
// line edits, spin boxes, editable combo boxes, plain text edits, date edits
// (the text an ISO date, typed in the edit's own format) and check boxes
// ("on" or "off": clicked when it shows the other).
#pragma once

#include "screenboxes.h"
#include "typedtext.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace inspectiontest {

// One field to fill: the form's child of this name (see above) and its text.
struct Entry
{
    QString field, text;
};

// What a form showed when it was filled.
struct ShownForm
{
    QString title;
    QMap<QString, QString> values; // every field's text as it showed
    QStringList visible;           // the fields shown, in the form's order
};

class Form
{
public:
    explicit Form(QString form, QList<Entry> entries = {}, QString button = QStringLiteral("确定"))
        : m_form(std::move(form)), m_entries(std::move(entries)), m_button(std::move(button))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(50);
    }
    // A form still up is filled before the test goes on.
    ~Form()
    {
        QElapsedTimer t;
        t.start();
        while (showing() && t.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // What the next forms get.
    void answer(QList<Entry> entries, QString button = QStringLiteral("确定"))
    {
        m_entries = std::move(entries);
        m_button = std::move(button);
    }
    QList<ShownForm> shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    static bool xdotool(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }
    static QStringList at(QWidget* w)
    {
        const QPoint p = w->mapToGlobal(w->rect().center());
        return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
    }
    static QString textOf(QWidget* w)
    {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* d = qobject_cast<QDateEdit*>(w))
            return d->date().toString(Qt::ISODate);
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            return s->text();
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentText();
        if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            return p->toPlainText();
        if (auto* b = qobject_cast<QCheckBox*>(w))
            return b->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        return QString();
    }
    // A field by its object name, or by its class when it has none.
    static QString keyOf(QWidget* w)
    {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }
    static QWidget* fieldOf(QWidget* form, const QString& key)
    {
        for (QWidget* w : form->findChildren<QWidget*>())
            if (isField(w) && w->isVisible() && keyOf(w) == key)
                return w;
        return nullptr;
    }
    static bool isField(QWidget* w)
    {
        return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
               qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QCheckBox*>(w);
    }
    bool isForm(QWidget* w) const
    {
        return w->isVisible() && (w->objectName() == m_form || w->inherits(m_form.toLatin1().constData()));
    }
    bool showing() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (isForm(w))
                return true;
        return false;
    }

    static ShownForm read(QWidget* form)
    {
        ShownForm s;
        s.title = form->windowTitle();
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // (not the line edits inside spin boxes and combo boxes)
            if (!isField(w) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                qobject_cast<QComboBox*>(w->parentWidget()))
                continue;
            s.values[keyOf(w)] = textOf(w);
            if (w->isVisible())
                s.visible << keyOf(w);
        }
        return s;
    }

    // The field clicked, what it holds selected and deleted, the text typed.
    static void fill(QWidget* form, const Entry& e)
    {
        QWidget* w = fieldOf(form, e.field);
        if (!w) {
            std::fprintf(stderr, "screenform: the form %s shows no field %s\n", qPrintable(keyOf(form)),
                         qPrintable(e.field));
            return;
        }
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            // On the box itself: a check box a layout widens takes no click
            // beside its text.
            QStyleOptionButton option;
            option.initFrom(box);
            const QPoint p =
                box->mapToGlobal(box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
            if (textOf(box) != e.text)
                xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                         QStringLiteral("click"), QStringLiteral("1")});
            return;
        }
        QString text = e.text;
        if (auto* d = qobject_cast<QDateEdit*>(w)) {
            // Typed over from its first part on, as the edit takes typing
            // once that part is selected.
            text = QDate::fromString(e.text, Qt::ISODate).toString(d->displayFormat());
            QStringList keys{QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("key"), QStringLiteral("Home")};
            for (int i = d->sectionText(d->sectionAt(0)).size(); i > 0; --i)
                keys << QStringLiteral("shift+Right");
            xdotool(at(w) + keys);
        } else {
            xdotool(at(w) + QStringList{QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("key"),
                                        QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        }
        if (text.isEmpty())
            return;
        bool plain = true;
        for (QChar c : text)
            plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        // (Keys the keyboard map lacks go by spare key codes, slower.)
        if (plain)
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), text});
        else
            globehosttest::typeText(text, xdotool);
    }

    void look()
    {
        if (m_looking)
            return;
        m_looking = true;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!isForm(w))
                continue;
            if (w != m_current) {
                m_current = w;
                m_since.start();
                m_pressed.invalidate();
                continue;
            }
            if (m_since.elapsed() < 400 || (m_pressed.isValid() && m_pressed.elapsed() < 3000))
                continue;
            const QString window = QString::number(w->winId());
            xdotool({QStringLiteral("windowraise"), window, QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            if (!m_pressed.isValid()) {
                m_shown << read(w);
                for (const Entry& e : m_entries)
                    fill(w, e);
            }
            // Again after 3 s if the click went unseen.
            m_pressed.start();
            for (QPushButton* b : screenboxes::buttonsOf(w))
                if (b->text().remove('&') == m_button) {
                    xdotool(at(b) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
                    break;
                }
            break;
        }
        m_looking = false;
    }

    QString m_form;
    QList<Entry> m_entries;
    QString m_button;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    QElapsedTimer m_since, m_pressed;
    QList<ShownForm> m_shown;
    bool m_looking = false;
};

} // namespace inspectiontest
