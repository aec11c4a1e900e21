// Readers of the tools' record files and table rows; the first byte picks
// one, the rest is its input. Table rows go into an SQLite file of the
// table's columns (fuzzsupport::writeDatabase), read through the same Qt
// driver interface the shared database is read with:
//   0  "record.txt" read from a file, as Lineworks and Patroltools read it
//   1  "record.txt" parsed, and the file written back parsed again
//   2  Runwaydesk's key-point lines
//   3  a projection file (".prj")
//   4  Estateinfo's model attribute file (rows of objAttribute), id 1
//   5  Chartroom's template rows (table moudel), every template loaded
//   6  Sketchpad's label rows (labelpoints) and their colour and position
//   7  Sightline's bookmark rows: the list, each bookmark's view and texts
//   8  Sightline's model attribute file (rows of objAttribute), id 1
//   9  the texts of Sketchpad's scene objects and Sightline's model query
#include "AttributeFile.h"
#include "LabelStore.h"
#include "MapPage.h"
#include "SceneObjectText.h"
#include "TemplateStore.h"

#include <bookmarks/BookmarkTable.h>
#include <patrolcore/AttriHistory.h>
#include <core/KeyPointImport.h>
#include <core/ModelQuery.h>
#include <core/PrjFile.h>

#include <QSqlDatabase>
#include <QString>

#include "fuzzsupport.h"

namespace {

QString scratch(const char* name, const uint8_t* data, size_t size)
{
    return QString::fromStdString(fuzzsupport::writeScratch(name, data, size));
}

// A Qt connection to an SQLite file of fuzzed rows.
QSqlDatabase rowsDatabase(const std::vector<std::string>& schema, const uint8_t* data, size_t size)
{
    const QString path = QString::fromStdString(fuzzsupport::writeDatabase("rows.sqlite", schema, data, size));
    QSqlDatabase db = QSqlDatabase::contains("rows") ? QSqlDatabase::database("rows", false)
                                                     : QSqlDatabase::addDatabase("QSQLITE", "rows");
    db.close();
    db.setDatabaseName(path);
    db.open();
    return db;
}

const char* const kAttributes[] = {
    "CREATE TABLE objAttribute (id INTEGER, 名称 TEXT, 高度 REAL, 备注)",
    "CREATE TABLE objAttribute (\"\" TEXT, id, \"id \" BLOB, \"名称\")",
};

void templates(const uint8_t* data, size_t size)
{
    static const std::string columns =
        "id INTEGER PRIMARY KEY,moudelName,moudelImagePath,mapPath,mapPosX,mapPosY,titleText,titlePosX,titlePosY,"
        "titleFontFamily,titleFontPointSize,titleFontWeight,northPath,northPosX,northPosY,legendColor,legendName,"
        "legendSizeW,legendSizeH,legendPosX,legendPosY,legendFontFamily,legendFontPointsize,legendFontWeight,"
        "legendClassFontFamily,legendClassFontPointsize,legendClassFontWeight,scaleLength,scaleStyle,scalePosX,"
        "scalePosY,scaleOffY,scaleLine,scaleBiaozhu,rectWposx,rectWposy,rectWwidth,rectWheight,rectNposx,rectNposy,"
        "rectNwidth,rectNheight,scaleWidth,scaleHeight,scaleCurrentPointx,scaleLastPointx,graticuleStyle,"
        "graticuleLatInterval,graticuleLonInterval";
    QSqlDatabase db = rowsDatabase({"CREATE TABLE moudel (" + columns + ")"}, data, size);
    chartroom::TemplateStore store(db, QString::fromStdString(fuzzsupport::scratchFolder()));
    QString why;
    const QStringList names = store.names(&why);
    for (int i = 0; i < names.size() && i < 8; ++i) {
        chartroom::MoudelInfo info;
        chartroom::TemplateExtras extras;
        QString picture;
        store.load(names[i], &info, &extras, &picture, &why);
    }
}

void labels(const uint8_t* data, size_t size)
{
    QSqlDatabase db = rowsDatabase({"CREATE TABLE labelpoints (name NOT NULL, size, color, pos, iconname, groupname)"},
                                   data, size);
    sketchpad::LabelStore store(db);
    std::vector<sketchpad::LabelRow> rows;
    if (!store.readAll(rows))
        return;
    for (const sketchpad::LabelRow& row : rows) {
        osg::Vec4f colour;
        osg::Vec3d position;
        sketchpad::parseLabelColour(row.color, colour);
        sketchpad::parseLabelPosition(row.pos, position);
    }
}

void bookmarks(const uint8_t* data, size_t size)
{
    QSqlDatabase db = rowsDatabase(
        {"CREATE TABLE bookmark (name NOT NULL, path, x, y, z, scale, rotation, angle, showstate NOT NULL DEFAULT 1)"},
        data, size);
    sightline::BookmarkTable table(db);
    table.listShown();
    int n = 0;
    for (const sightline::BookmarkRow& row : table.list()) {
        if (++n > 8)
            break;
        sightline::BookmarkView view;
        table.lookup(row.name, view);
        sightline::viewSettingText(table.lookupTexts(row.name));
        sightline::bookmarkNameProblem(row.name);
    }
}

void texts(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    osg::Vec4f colour;
    osg::Vec3d position;
    sketchpad::parseLabelColour(text, colour);
    sketchpad::parseLabelPosition(text, position);
    sketchpad::largestCounter(text.split('\n'), "addmodels_", 0, "#");
    sightline::QueryFields fields;
    sightline::readQueryText(text.toStdString(), fields);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzsupport::quietLogs(), true);
    (void)quiet;
    if (size < 2)
        return 0;
    const uint8_t* in = data + 1;
    const size_t n = size - 1;
    QString why;
    switch (data[0] % 10) {
    case 0:
        attrihistory::load(scratch("record.txt", in, n));
        break;
    case 1: {
        const attrihistory::Sections sections =
            attrihistory::parse(QByteArray(reinterpret_cast<const char*>(in), int(n)));
        attrihistory::parse(attrihistory::serialise(sections));
        break;
    }
    case 2: {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(in), int(n));
        for (const QString& line : text.split('\n')) {
            osg::Vec3d point;
            runwaydesk::parseKeyPointLine(line, &point);
        }
        break;
    }
    case 3: {
        runwaydesk::TmParameters parameters;
        QString wkt;
        runwaydesk::readPrjFile(scratch("zone.prj", in, n), &parameters, &why, &wkt);
        break;
    }
    case 4: {
        const std::string path = fuzzsupport::writeDatabase("modelAttr.db", {kAttributes[in[0] % 2]}, in + 1, n - 1);
        QStringList names, values;
        estate::queryAttributes(QString::fromStdString(path), 1, names, values);
        break;
    }
    case 5:
        templates(in, n);
        break;
    case 6:
        labels(in, n);
        break;
    case 7:
        bookmarks(in, n);
        break;
    case 8: {
        const std::string path = fuzzsupport::writeDatabase("modelAttr.db", {kAttributes[in[0] % 2]}, in + 1, n - 1);
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string reason;
        sightline::queryModelAttributes(path, 1, pairs, &reason);
        break;
    }
    default:
        texts(in, n);
    }
    return 0;
}
