// Settings of the hub that the original kept as built-in values: the
// account a new camera gets and the Qt SQL password. Same defaults; a
// station may override them in its settings file (section "HUB_CONFIG").
// Values there may be written in SecretBox's protected form.
#pragma once

#include <QString>

class QSettings;

struct HubSettings
{
    QString cameraUser = QStringLiteral("root");
    QString cameraPassword = QStringLiteral("lensbx3958");
    QString sqlPassword = QStringLiteral("493817");

    // The process-wide values; change them only before the hub starts.
    static HubSettings& current();
    // Reads "HUB_CONFIG/cameraUser", "cameraPassword", "sqlPassword" when present.
    static void load(QSettings& settings);
};
