/*
 * Turns the command line and the settings file into one HostConfig, in two passes. The arguments
 * come first, because one of them may name the file that the second pass reads, and their folders
 * wait in locals until that file is open. A setting the file leaves out keeps the config's own
 * default or takes the fallback given here. Database and map values pass through unchecked, and
 * the host warns when it cannot use them.
 */
#include "hostconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString absoluteFrom(const QString& folder, const QString& path)
{
    // An empty path has to stay empty, since callers read it as not given, while QDir would turn
    // it into the folder itself. With folder /a/b, the path ../c gives /a/c.
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(QDir::fromNativeSeparators(path)));
}

} // namespace

QString hostBaseFolder()
{
    const QString home = qEnvironmentVariable("GLOBEHOST_HOME");
    return home.isEmpty() ? QCoreApplication::applicationDirPath() : QDir(home).absolutePath();
}

// A false return can leave config partly filled: --no-globe, for one, takes effect as soon as it
// is met. A repeated option keeps its last value.
bool loadHostConfig(const QStringList& arguments, HostConfig& config, QString* why)
{
    QString settings, data, models, plugins;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        QString* target = a == "--settings" ? &settings
                          : a == "--data"   ? &data
                          : a == "--models" ? &models
                          : a == "--plugins" ? &plugins
                                             : nullptr;
        if (target) {
            if (i + 1 >= arguments.size()) {
                *why = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *target = absoluteFrom(QDir::currentPath(), arguments[++i]);
        } else if (a == "--no-globe") {
            config.globe = false;
        } else {
            *why = QStringLiteral("unknown argument %1").arg(a);
            return false;
        }
    }

    config.baseFolder = hostBaseFolder();
    config.settingsFile = settings.isEmpty() ? QDir(config.baseFolder).filePath("globehost.ini") : settings;
    // Only a file named on the command line must be readable. A missing globehost.ini reads as
    // empty settings, so the defaults hold.
    if (!settings.isEmpty() && !QFileInfo(settings).isReadable()) {
        *why = QStringLiteral("cannot read the settings file %1").arg(settings);
        return false;
    }
    QSettings ini(config.settingsFile, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    if (ini.status() != QSettings::NoError) {
        *why = QStringLiteral("the settings file %1 is not a settings file").arg(config.settingsFile);
        return false;
    }
    const QString iniFolder = QFileInfo(config.settingsFile).absolutePath();
    auto path = [&](const char* key, const QString& fromCommandLine, const QString& fallback) {
        if (!fromCommandLine.isEmpty())
            return fromCommandLine;
        const QString value = ini.value(key).toString();
        return value.isEmpty() ? fallback : absoluteFrom(iniFolder, value);
    };
    config.dataFolder = path("paths/data", data, QString());
    config.modelFolder = path("paths/models", models, QString());
    config.pluginFolder =
        path("paths/plugins", plugins, QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib/plugins"));
    config.userName = ini.value("user/name", qEnvironmentVariable("USER")).toString();
    config.mapSrs = ini.value("map/srs", config.mapSrs).toString();

    DatabaseSettings& db = config.database;
    db.driver = ini.value("database/driver", db.driver).toString();
    db.host = ini.value("database/host").toString();
    db.port = ini.value("database/port", db.port).toInt();
    db.name = ini.value("database/name").toString();
    db.user = ini.value("database/user").toString();
    // The variable wins whenever it is set, even to an empty value.
    db.password = qEnvironmentVariable("GLOBEHOST_DB_PASSWORD", ini.value("database/password").toString());
    db.options = ini.value("database/options", db.options).toString();

    ini.beginGroup("hotkeys");
    for (const QString& sequence : ini.childKeys()) {
        const QKeySequence keys(sequence, QKeySequence::PortableText);
        // Text that yields no key sequence is skipped and the rest still loads.
        if (!keys.isEmpty())
            config.hotKeys.append({keys, ini.value(sequence).toString().toStdString()});
    }
    ini.endGroup();
    return true;
}
