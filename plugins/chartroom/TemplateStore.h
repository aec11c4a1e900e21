// Map templates: a layout kept as one row of the shared table `moudel` and
// two pictures in the folder "mapModel" (the page's 400 x 400 thumbnail
// "<name>.png" and the map "<name>map.png"). Names must be safe file names;
// a name already in use is replaced only when asked to.
#pragma once

#include "MapPage.h"

#include <QSqlDatabase>

namespace chartroom {

// What a template keeps besides the element settings.
struct TemplateExtras
{
    int mapWidth = 0, mapHeight = 0;
    double currentEasting = 0.0, lastEasting = 0.0;
};

class TemplateStore
{
public:
    // `base` holds the folder "mapModel".
    TemplateStore(const QSqlDatabase& db, const QString& base);

    bool exists(const QString& name, bool* found, QString* why) const;
    // Writes the pictures and the row; with `replace` an earlier template of
    // the name goes first, without it an existing name is refused.
    bool save(const QString& name, const MoudelInfo& info, const TemplateExtras& extras, const QImage& page,
              const QString& mapPicture, bool replace, QString* why) const;
    bool load(const QString& name, MoudelInfo* info, TemplateExtras* extras, QString* mapPicture, QString* why) const;
    bool remove(const QString& name, QString* why) const;
    QStringList names(QString* why) const;

private:
    QString path(const QString& relative) const;

    mutable QSqlDatabase m_db;  // a handle; transactions change no state of the store
    QString m_base;
};

} // namespace chartroom
