/*
 * Fills the one process-wide HubSettings object from the settings the caller hands in. An absent
 * key leaves the present value standing, and both passwords pass through SecretBox::unprotect, so
 * either may be stored clear or protected.
 */
#include "hubsettings.h"

#include "skylookhub/secretbox.h"

#include <QSettings>

HubSettings& HubSettings::current()
{
    static HubSettings s;
    return s;
}

void HubSettings::load(QSettings& settings)
{
    HubSettings& s = current();
    settings.beginGroup(QStringLiteral("HUB_CONFIG"));
    if (settings.contains(QStringLiteral("cameraUser")))
        s.cameraUser = settings.value(QStringLiteral("cameraUser")).toString();
    if (settings.contains(QStringLiteral("cameraPassword")))
        s.cameraPassword = SecretBox::unprotect(settings.value(QStringLiteral("cameraPassword")).toString());
    if (settings.contains(QStringLiteral("sqlPassword")))
        s.sqlPassword = SecretBox::unprotect(settings.value(QStringLiteral("sqlPassword")).toString());
    settings.endGroup();
}
