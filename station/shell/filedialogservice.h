// The one way the station's pages ask for a file or a folder, so that tests
// and unattended runs answer without a person (like MessageBoxService).
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace FileDialogService {
// (folderOnly, caption, start folder, filter) -> the chosen path, "" for none.
using Answerer = std::function<QString(bool folderOnly, const QString& caption, const QString& start,
                                       const QString& filter)>;
// Installs an answerer; an empty one shows dialogs again.
void setAnswerer(Answerer answerer);

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& start);
} // namespace FileDialogService
