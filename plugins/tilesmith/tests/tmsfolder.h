// What a TMS folder holds, for tests that compare it with a store.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

// "z/x/y" -> the tile's bytes, for every PNG below a TMS folder.
inline QMap<QString, QByteArray> tmsTiles(const QString& dir)
{
    QMap<QString, QByteArray> tiles;
    QDirIterator it(dir, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            tiles.insert(QDir(dir).relativeFilePath(f.fileName()).chopped(4), f.readAll());
    }
    return tiles;
}
