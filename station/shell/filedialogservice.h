// The one way the station's pages ask for a file or a folder: Qt's own
// chooser over the page.
#pragma once

#include <QString>

class QWidget;

namespace FileDialogService {
// The chosen path, "" for none.
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& start);
} // namespace FileDialogService
