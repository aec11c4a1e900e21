// The globe demo's data, made with GDAL by the demo's own script.
#pragma once

#include "testsupport.h"

#include <QString>

namespace hosttest {

// Puts a copy of the demo data (made once per build tree) in `folder`;
// false when the script failed.
inline bool makeDemoData(const QString& folder)
{
    const QString shared = suitetest::demoData();
    return !shared.isEmpty() && suitetest::copyFolder(shared, folder);
}

} // namespace hosttest
