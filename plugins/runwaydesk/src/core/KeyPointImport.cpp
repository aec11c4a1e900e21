/*
 * Both readers end in threeNumbers, which accepts exactly three finite numbers; the text reader
 * splits its line first, while the sheet reader passes each row's cells as they are.
 */
#include "core/KeyPointImport.h"

#include <compat/spreadsheet.h>

#include <QStringList>

#include <cmath>

namespace runwaydesk {

namespace {

bool threeNumbers(const QStringList& fields, osg::Vec3d* out)
{
    if (fields.size() != 3)
        return false;
    osg::Vec3d p;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        p[i] = fields[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(p[i]))
            return false;
    }
    *out = p;
    return true;
}

} // namespace

bool parseKeyPointLine(const QString& line, osg::Vec3d* out)
{
    for (const QChar separator : {QChar(','), QChar('\t'), QChar('/')}) {
        const QStringList fields = line.split(separator);
        // The field count alone picks the separator: "1,2,x" fails here without a try at tabs or
        // slashes.
        if (fields.size() == 3)
            return threeNumbers(fields, out);
    }
    return false;
}

bool readKeyPointSheet(const QString& path, QList<SheetPoint>* rows, QString* why)
{
    compat::SheetRange range;
    if (!compat::readSheet(path, 0, &range, why))
        return false;
    rows->clear();
    for (const QStringList& cells : range.rows) {
        SheetPoint p;
        p.ok = threeNumbers(cells, &p.point);
        // Bad rows are kept, so list positions still match the sheet's rows.
        rows->append(p);
    }
    return true;
}

} // namespace runwaydesk
