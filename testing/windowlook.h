// Checks of a window as a person sees it (header only; the test links
// Qt Widgets): every visible label, button, group box title and editor
// shows its whole text. With SUITE_SHOT_DIR set, shot() saves the window
// and the whole screen there as PNGs to look at.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace windowlook {

// The widgets of a window whose text does not fit them, as
// "objectName: text" (empty when everything shows whole).
inline QStringList clippedTexts(QWidget* window)
{
    QStringList clipped;
    auto check = [&](QWidget* w, const QString& text, int room, int roomHigh) {
        const QFontMetrics fm = w->fontMetrics();
        int wide = 0;
        for (const QString& line : text.split('\n'))
            wide = std::max(wide, fm.horizontalAdvance(line));
        if (wide > room || fm.height() > roomHigh)
            clipped << QStringLiteral("%1: %2 (%3 of %4 px)").arg(w->objectName(), text).arg(wide).arg(room);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().isEmpty() && !label->wordWrap() && !label->text().contains('<'))
                check(w, label->text(), label->contentsRect().width() - 2 * label->margin(),
                      label->contentsRect().height());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            // Radio buttons and check boxes give their indicator's room first.
            const bool indicator = w->inherits("QRadioButton") || w->inherits("QCheckBox");
            const int mark = indicator ? w->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4 : 4;
            check(w, QString(button->text()).remove('&'), w->width() - mark, w->height());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            if (!box->title().isEmpty())
                check(w, box->title(), w->width() - 8, w->height());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (!edit->text().isEmpty() && !w->parentWidget()->inherits("QAbstractSpinBox") &&
                !w->parentWidget()->inherits("QComboBox"))
                check(w, edit->displayText(), w->width() - 8, w->height());
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            check(w, spin->text(), w->width() - 24, w->height());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (!combo->currentText().isEmpty())
                check(w, combo->currentText(), w->width() - 24, w->height());
        }
    }
    return clipped;
}

// Saves the window as <name>.png and the screen as <name>-screen.png in
// SUITE_SHOT_DIR, when that is set.
inline void shot(QWidget* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("SUITE_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    window->grab().save(QStringLiteral("%1/%2.png").arg(dir, name));
    if (QScreen* screen = window->screen())
        screen->grabWindow(0).save(QStringLiteral("%1/%2-screen.png").arg(dir, name));
}

} // namespace windowlook
