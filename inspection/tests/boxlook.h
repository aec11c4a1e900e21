// What the Framekit message box now on the screen shows besides its title
// and text: its icon and its buttons, as "warning: 确定" or
// "question: 确定 取消" (buttons from the left). A test reads it from the
// chooser it gives screenboxes::Clicker, while the box is up.
#pragma once

#include "screenboxes.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QWidget>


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
        QStringList names;
        for (QPushButton* b : screenboxes::buttonsOf(box))
            if (!b->text().isEmpty())
                names << b->text();
        return icon + ": " + names.join(' ');
    }
    return QString();
}

} // namespace inspectiontest
