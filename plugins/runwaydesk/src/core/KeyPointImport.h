// Key points from files: a text line of three numbers separated by commas,
// tabs or slashes (tried in that order; the first that gives exactly three
// fields), and the rows of the first worksheet of an ".xls" workbook.
// A field that is no number makes its line or row bad: it is never read as 0.
#pragma once

#include <QList>
#include <QString>

#include <osg/Vec3d>

namespace runwaydesk {

// False for a line without exactly three numeric fields.
bool parseKeyPointLine(const QString& line, osg::Vec3d* out);

// One row of a worksheet: the point, or not `ok` when the row does not hold
// exactly three numbers.
struct SheetPoint
{
    bool ok = false;
    osg::Vec3d point;
};

// The rows of the used range of the first worksheet, in order. False with
// the reader's reason when the workbook cannot be read.
bool readKeyPointSheet(const QString& path, QList<SheetPoint>* rows, QString* why);

} // namespace runwaydesk
