// The one writable folder of the station: database, "Log", "temp" and
// "config.dll" live here. It is the program's folder unless the environment
// variable SKYLOOK_HOME names another.
#pragma once

#include <QString>

namespace BaseFolder {

QString path();
// A file or folder name below the base folder.
QString file(const QString& name);

} // namespace BaseFolder
