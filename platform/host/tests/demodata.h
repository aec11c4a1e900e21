// The globe demo's data, made with GDAL by the demo's own script.
#pragma once

#include "testsupport.h"

#include <QProcess>
#include <QString>

namespace hosttest {

// Makes the demo data in `folder`; false when the script failed.
inline bool makeDemoData(const QString& folder)
{
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start("/bin/bash", {suitetest::sourceDir() + "/globe/demo/make_demo_data.sh", folder});
    return make.waitForFinished(180000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
}

} // namespace hosttest
