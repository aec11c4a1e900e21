// Deployment settings of the web map widget: where the online map service and
// its tile servers live, and the access key the service asks for.
#pragma once

#include "webatlas/webatlas_export.h"

#include <QString>
#include <QStringList>

struct WEBATLAS_EXPORT WebatlasSettings
{
    // Host that serves the online API and its script libraries ("/api", "/library/...").
    QString scriptAddress = QStringLiteral("https://api.map.baidu.com");
    // The service's access key (query key "ak"); letters and digits, no built-in value.
    QString accessKey;
    QString apiVersion = QStringLiteral("3.0");
    // JavaScript namespace of the map API; must be a plain identifier.
    QString mapNamespace = QStringLiteral("BMap");
    // Tile server host patterns A to D; "{n}" stands for the server number.
    QStringList tileHostPatterns = {
        QStringLiteral("http://online{n}.map.bdimg.com"),
        QStringLiteral("http://maponline{n}.bdimg.com"),
        QStringLiteral("http://shangetu{n}.map.bdimg.com"),
        QStringLiteral("http://d{n}.map.baidu.com"),
    };
    // Longest wait for one tile, in milliseconds.
    int tileTimeoutMs = 3000;
    // Downloads of more tiles than this are confirmed by the user first.
    int askAboveTiles = 10000;

    // Reads overrides from an INI file: the file named by WEBATLAS_SETTINGS, else
    // "webatlas.ini" in the program folder. Keys: map/scriptAddress, map/accessKey,
    // map/apiVersion, map/namespace, tiles/patternA .. tiles/patternD,
    // tiles/timeoutMs, tiles/askAboveTiles. A file with an unusable value is
    // ignored as a whole (defaults apply).
    static WebatlasSettings load();
    static WebatlasSettings loadFile(const QString& iniPath);

    // Returns an empty text when the settings are usable, else what is wrong.
    QString validate() const;
};
