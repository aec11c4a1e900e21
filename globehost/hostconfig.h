// What the globe host takes from its command line and its settings file.
//
//   globehost [--settings FILE] [--data DIR] [--models DIR] [--plugins DIR]
//
// The settings file is "globehost.ini" in the base folder (the program's
// folder, or the folder named by GLOBEHOST_HOME); relative paths in it are
// taken from its own folder, relative paths on the command line from the
// current one. The command line wins over the file.
//
//   [paths]     data, models, plugins
//   [user]      name
//   [map]       srs            ("wgs84", "EPSG:n", WKT or a PROJ string)
//   [database]  driver (QMYSQL), host, port (3306), name, user, password,
//               options (Qt connect options)
//   [hotkeys]   <key sequence>="<command key>"   e.g.  F2="10 a"
//   [pointclouds] open   point clouds loaded at start (hostpointclouds.h)
//
// The database password may come from GLOBEHOST_DB_PASSWORD instead of the
// file; it is never written anywhere by the host.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <string>

struct DatabaseSettings
{
    QString driver = QStringLiteral("QMYSQL");
    QString host;       // empty: no database
    int port = 3306;
    QString name;
    QString user;
    QString password;
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5");
};

struct HostConfig
{
    QString baseFolder;
    QString settingsFile;
    QString dataFolder;
    QString modelFolder;
    QString pluginFolder;
    QString userName;
    QString mapSrs = QStringLiteral("wgs84");
    DatabaseSettings database;
    QList<QPair<QKeySequence, std::string>> hotKeys;
    // Start the globe viewer (tests without a display leave it off).
    bool globe = true;
};

// Fills `config` from the arguments (program name first) and the settings
// file they name. False, with the reason, on an argument it does not know,
// an option without its value, or a settings file that cannot be read.
bool loadHostConfig(const QStringList& arguments, HostConfig& config, QString* why);

// The base folder: GLOBEHOST_HOME, else the program's folder.
QString hostBaseFolder();
