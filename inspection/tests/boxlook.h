// What the Framekit message box now on the screen shows besides its title
// and text: its icon and its buttons, as "warning: 确定" or
// "question: 确定 取消" (buttons from the left). A test reads it from the
// chooser it gives screenboxes::Clicker, while the box is up.
#pragma once

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace inspectiontest {

inline QString shownBoxLook()
{
    static const char* const icons[] = {"information", "warning", "question", "critical"};
    for (QWidget* box : QApplication::topLevelWidgets()) {
        if (!box->isVisible() || box->objectName() != QLatin1String("myMessageBox"))
            continue;
        QString icon = "?";
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("label_Icon"))) {
            const QImage shown = label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
            for (const char* name : icons) {
                const QImage drawn = QPixmap(QStringLiteral(":/Framekit/images/%1.png").arg(name))
                                         .scaled(25, 25, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32);
                if (!shown.isNull() && shown == drawn)
                    icon = name;
            }
        }
        QList<QPushButton*> buttons;
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->isVisible() && !b->text().isEmpty())
                buttons << b;
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        QStringList names;
        for (QPushButton* b : buttons)
            names << b->text();
        return icon + ": " + names.join(' ');
    }
    return QString();
}

} // namespace inspectiontest
