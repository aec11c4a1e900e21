/*
 * Forwards both requests to QFileDialog's static calls, which block until the user chooses or
 * cancels and return a null string on cancel.
 */
#include "filedialogservice.h"

#include <QFileDialog>

QString FileDialogService::getOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                                           const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString FileDialogService::getExistingDirectory(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}
