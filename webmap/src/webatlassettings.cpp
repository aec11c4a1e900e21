/*
 * Loads the widget's settings from an INI file and checks them as a whole. load picks the path,
 * loadFile lays the file's values over the built-in defaults, and validate names the first problem
 * it finds. One problem makes loadFile drop every value from the file, so a half-applied mix never
 * reaches its caller.
 */
#include "webatlas/webatlassettings.h"

#include "webatlas/webatlasscript.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

WebatlasSettings WebatlasSettings::load()
{
    // WEBATLAS_SETTINGS wins; when it is unset or empty, the file beside the program is used.
    QString path = qEnvironmentVariable("WEBATLAS_SETTINGS");
    if (path.isEmpty())
        path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("webatlas.ini"));
    return loadFile(path);
}

WebatlasSettings WebatlasSettings::loadFile(const QString& iniPath)
{
    WebatlasSettings s;
    if (!QFileInfo::exists(iniPath))
        return s;
    QSettings ini(iniPath, QSettings::IniFormat);
    // Must come before the first value is read; Qt 5 otherwise reads INI files as Latin-1.
    ini.setIniCodec("UTF-8");
    s.scriptAddress = ini.value(QStringLiteral("map/scriptAddress"), s.scriptAddress).toString();
    s.accessKey = ini.value(QStringLiteral("map/accessKey"), s.accessKey).toString();
    s.apiVersion = ini.value(QStringLiteral("map/apiVersion"), s.apiVersion).toString();
    s.mapNamespace = ini.value(QStringLiteral("map/namespace"), s.mapNamespace).toString();
    const char* keys[4] = {"tiles/patternA", "tiles/patternB", "tiles/patternC", "tiles/patternD"};
    for (int i = 0; i < 4; ++i)
        s.tileHostPatterns[i] = ini.value(QLatin1String(keys[i]), s.tileHostPatterns[i]).toString();
    // Text that is no number becomes 0 here, which validate then refuses.
    s.tileTimeoutMs = ini.value(QStringLiteral("tiles/timeoutMs"), s.tileTimeoutMs).toInt();
    s.askAboveTiles = ini.value(QStringLiteral("tiles/askAboveTiles"), s.askAboveTiles).toInt();
    const QString problem = s.validate();
    if (!problem.isEmpty()) {
        qWarning() << "WebatlasSettings>>> ignoring" << iniPath << ":" << problem;
        return WebatlasSettings();
    }
    return s;
}

static bool isHttpAddress(const QString& text)
{
    // QUrl's tolerant mode would repair some malformed text; strict mode refuses it.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

// Returns an empty string when no problem is found. An empty access key passes, an empty API
// version does not.
QString WebatlasSettings::validate() const
{
    if (!isHttpAddress(scriptAddress))
        return QStringLiteral("script address is not an http(s) address");
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]*$"));
    if (!plain.match(accessKey).hasMatch())
        return QStringLiteral("access key may hold letters and digits only");
    static const QRegularExpression version(QStringLiteral("^[0-9A-Za-z.]+$"));
    if (!version.match(apiVersion).hasMatch())
        return QStringLiteral("API version is not a plain version text");
    if (!WebatlasScript::isIdentifier(mapNamespace))
        return QStringLiteral("namespace is not an identifier");
    if (tileHostPatterns.size() != 4)
        return QStringLiteral("four tile host patterns are needed");
    for (const QString& p : tileHostPatterns) {
        QString sample = p;
        // A sample digit stands in for {n}, as braces are not allowed in a host name under strict
        // parsing. replace changes only the copy, so the message shows the pattern as written.
        if (!isHttpAddress(sample.replace(QLatin1String("{n}"), QLatin1String("0"))))
            return QStringLiteral("tile host pattern is not an http(s) address: ") + p;
    }
    if (tileTimeoutMs <= 0)
        return QStringLiteral("tile time-out must be positive");
    // Zero is allowed here, unlike for the time-out.
    if (askAboveTiles < 0)
        return QStringLiteral("askAboveTiles must not be negative");
    return QString();
}
