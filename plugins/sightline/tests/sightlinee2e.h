// What Sightline's end-to-end tests do in globehost as a person does it:
// start a tool by its button and fly the view with 视点定位's dialog.
#pragma once

#include "globehostharness.h"
#include "testsupport.h"

#include <QStringList>

namespace sightlinee2e {

using globehosttest::xdotool;

// A tool started by its button (the tool bar report's), as the console says.
inline bool startTool(globehosttest::Globehost& host, const QString& button, const QString& commandLine)
{
    return host.clickToolButton(button) && host.waitForLine(commandLine);
}

// 视点定位's flight (see Globehost::locate()).
inline bool locate(globehosttest::Globehost& host, const QString& lon, const QString& lat, const QString& km,
                   const QString& eyeKey = QString())
{
    return host.locate(lon, lat, km, eyeKey);
}

} // namespace sightlinee2e
