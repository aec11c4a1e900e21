// Loads the tool plug-ins: every "*.so" of a folder, in name order. A module
// that loads has its extern "C" Create() called once; a module without it
// stays loaded for its static initialisers. Modules are never unloaded:
// their tools live until MessageCenter::DestroyAllCommands at shut-down.
// Each module gives one console line; one that fails does not stop the rest.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QLibrary;

struct PluginResult
{
    QString file;       // file name within the folder
    bool loaded = false;
    bool created = false;
    QString error;      // why it did not load (the loader's own text)
};

class PluginLoader
{
public:
    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads the folder's modules and writes a console line for each. A
    // missing folder gives one warning line.
    QList<PluginResult> loadFolder(const QString& folder);

private:
    QList<QLibrary*> m_modules;
};
