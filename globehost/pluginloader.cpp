/*
 * Takes a folder's shared objects one by one through loading, looking up Create and calling it,
 * and records in a PluginResult how far each got. A file ends in exactly one result and one
 * console line, whichever step it stops at. Libraries that load are kept in m_modules for as long
 * as the loader lives.
 */
#include "pluginloader.h"

#include <engine/Console.h>

#include <QDir>
#include <QLibrary>

#include <exception>

PluginLoader::~PluginLoader()
{
    // The QLibrary objects go, the modules stay loaded.
    qDeleteAll(m_modules);
}

QList<PluginResult> PluginLoader::loadFolder(const QString& folder)
{
    e3d::Console* console = e3d::Console::Instance();
    QList<PluginResult> results;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        console->Warning("插件目录不存在：" + folder.toStdString());
        return results;
    }
    for (const QString& file : dir.entryList({"*.so"}, QDir::Files, QDir::Name)) {
        PluginResult result;
        result.file = file;
        auto* module = new QLibrary(dir.filePath(file));
        // Makes load() itself fail on an undefined symbol, instead of the program failing later
        // when a tool first calls the function.
        module->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!module->load()) {
            result.error = module->errorString();
            console->Error("插件 " + file.toStdString() + " 加载失败：" + result.error.toStdString());
            delete module;
            results << result;
            continue;
        }
        result.loaded = true;
        m_modules << module;
        using CreateFunction = void (*)();
        auto create = reinterpret_cast<CreateFunction>(module->resolve("Create"));
        if (!create) {
            console->Prompt("已加载 " + file.toStdString() + "（没有 Create）");
            results << result;
            continue;
        }
        // An exception must not leave the loop, or the files after this one would not be loaded.
        // The result then has loaded true and created false.
        try {
            create();
            result.created = true;
            console->Prompt("已加载插件 " + file.toStdString());
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
            console->Error("插件 " + file.toStdString() + " 的 Create 失败：" + e.what());
        } catch (...) {
            result.error = QStringLiteral("unknown exception");
            console->Error("插件 " + file.toStdString() + " 的 Create 失败");
        }
        results << result;
    }
    return results;
}
