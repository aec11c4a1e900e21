#include "filedialogservice.h"

#include <QFileDialog>

namespace {
FileDialogService::Answerer& current()
{
    static FileDialogService::Answerer answerer;
    return answerer;
}
} // namespace

void FileDialogService::setAnswerer(Answerer answerer)
{
    current() = std::move(answerer);
}

QString FileDialogService::getOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                                           const QString& filter)
{
    if (current())
        return current()(false, caption, start, filter);
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString FileDialogService::getExistingDirectory(QWidget* parent, const QString& caption, const QString& start)
{
    if (current())
        return current()(true, caption, start, QString());
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}
