// A station save folder made at test time (make_savefolder.py): cameras,
// capture groups named by their time, four calibrated 16-bit band GeoTIFFs
// and a colour JPEG per group.
#pragma once

#include <QString>
#include <QStringList>

namespace savefolder {

// Makes the folder below root with the script's options (for example
// {"--groups", "3", "--constant", "1000"}); returns the group folders made,
// empty with *error on failure.
QStringList make(const QString& root, const QStringList& options = {}, QString* error = nullptr);

// The script's path, for tests and benchmarks that run it themselves.
QString script();

} // namespace savefolder
