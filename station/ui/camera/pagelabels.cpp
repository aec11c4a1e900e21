/*
 * Builds a named, styled label owned by its parent widget; positioning it is left to the caller.
 */
#include "pagelabels.h"

#include <QLabel>

QLabel* captionLabel(QWidget* parent, const char* objectName, const QString& text, const char* styleSheet)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(styleSheet);
    return l;
}
