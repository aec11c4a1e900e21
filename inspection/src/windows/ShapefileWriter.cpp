/*
 * Exports the pipeline, the outlines of special objects and the special points as shapefiles.
 * OutPutShap asks the user, gathers the data and reports the outcome; Write has the files built in
 * a scratch directory and moves them to the folder when all are complete. The helpers return false
 * and put the reason into *why, which ends up in the failure box.
 */
#include "patrolcore/ShapefileWriter.h"

#include "patrolcore/FeatureQueries.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/ParaSet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdio>

namespace {

// Appends GDAL's last message when there is one. That message stays set until CPLErrorReset(), so
// callers reset it before the calls they want explained.
QString gdalError(const QString& what)
{
    const QString reason = QString::fromUtf8(CPLGetLastErrorMsg());
    return reason.isEmpty() ? what : what + "：" + reason;
}

// Each layer gets the same two text fields, Name and Attri, which put() fills by name; a change to
// one must be made in the other.
OGRLayer* makeLayer(GDALDataset* ds, const char* name, OGRwkbGeometryType type, QString* why)
{
    const char* options[] = {"ENCODING=UTF-8", nullptr};
    OGRLayer* layer = ds->CreateLayer(name, nullptr, type, const_cast<char**>(options));
    if (!layer) {
        *why = gdalError(QString("图层 %1 未能创建").arg(name));
        return nullptr;
    }
    for (const char* field : {"Name", "Attri"}) {
        OGRFieldDefn defn(field, OFTString);
        defn.SetWidth(2000);
        if (layer->CreateField(&defn, TRUE) != OGRERR_NONE) {
            *why = gdalError(QString("字段 %1 未能创建").arg(field));
            return nullptr;
        }
    }
    return layer;
}

// SetGeometry stores a copy, so callers may pass geometry from their stack. A null name or attri
// leaves that field unset, as for the pipeline itself.
bool put(OGRLayer* layer, OGRGeometry* geometry, const std::string* name, const std::string* attri, QString* why)
{
    OGRFeature feature(layer->GetLayerDefn());
    if (name)
        feature.SetField("Name", name->c_str());
    if (attri)
        feature.SetField("Attri", attri->c_str());
    feature.SetGeometry(geometry);
    if (layer->CreateFeature(&feature) != OGRERR_NONE) {
        *why = gdalError("要素未能写入");
        return false;
    }
    return true;
}

// The outline is a line, not a polygon, so it is closed by repeating the first vertex: four
// corners give five points. An area without vertices still gets a record, with an empty line and
// no texts, and returns before front() is called on the empty list.
bool putOutline(OGRLayer* layer, const Special_Area& area, QString* why)
{
    OGRLineString ring;
    for (const osg::Vec3d& p : area.polygon)
        ring.addPoint(p.x(), p.y());
    if (area.polygon.empty())
        return put(layer, &ring, nullptr, nullptr, why);
    ring.addPoint(area.polygon.front().x(), area.polygon.front().y());
    return put(layer, &ring, &area.name, &area.attri, why);
}

bool writeSet(const QString& file, const std::vector<osg::Vec3d>& line, const std::vector<Special_Area>& areas,
              const std::vector<Special_Polygon>& polygons, const std::vector<Special_Point>& points, QString* why)
{
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    if (!driver) {
        *why = "没有 ESRI Shapefile 驱动";
        return false;
    }
    CPLErrorReset();
    GDALDatasetUniquePtr ds(driver->Create(file.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) {
        *why = gdalError(file + " 未能创建");
        return false;
    }
    // A shapefile holds one geometry type, so lines and points need two layers. This one takes the
    // pipeline first, then the areas and the high-consequence polygons.
    OGRLayer* lines = makeLayer(ds.get(), "special_areas", wkbLineString, why);
    if (!lines)
        return false;
    if (!line.empty()) {
        OGRLineString pipeline;
        for (const osg::Vec3d& p : line)
            pipeline.addPoint(p.x(), p.y());
        if (!put(lines, &pipeline, nullptr, nullptr, why))
            return false;
    }
    for (const Special_Area& a : areas)
        if (!putOutline(lines, a, why))
            return false;
    for (const Special_Polygon& a : polygons)
        if (!putOutline(lines, a, why))
            return false;
    OGRLayer* pointLayer = makeLayer(ds.get(), "points", wkbPoint, why);
    if (!pointLayer)
        return false;
    for (const Special_Point& p : points) {
        OGRPoint point(p.coor.x(), p.coor.y());
        if (!put(pointLayer, &point, &p.name, &p.attri, why))
            return false;
    }
    // Closing has no return value, so errors are cleared first and the last error type is read
    // afterwards. Without this check a full disk at this point would pass as success.
    CPLErrorReset();
    ds.reset();  // closing writes the headers and the index
    if (CPLGetLastErrorType() >= CE_Failure) {
        *why = gdalError(file + " 未能写完");
        return false;
    }
    return true;
}

} // namespace

bool ShapefileWriter::Write(const QString& folder, const std::vector<osg::Vec3d>& line,
                            const std::vector<Special_Area>& areas, const std::vector<Special_Polygon>& polygons,
                            const std::vector<Special_Point>& points, QString* why)
{
    QString reason;
    // A caller may pass null; the code below can then write to *why without a test.
    why = why ? why : &reason;
    if (folder.isEmpty()) {
        *why = "没有项目Shap目录";
        return false;
    }
    // The scratch directory lies inside the target folder, so rename() stays on one file system,
    // where it can replace a file in one step. QTemporaryDir removes the directory on every
    // return, so a failed run leaves no half-written files there.
    QTemporaryDir scratch(QDir(folder).filePath(".shap-XXXXXX"));
    if (!scratch.isValid()) {
        *why = folder + "：" + scratch.errorString();
        return false;
    }
    // GDAL's notes (the dBase text fields hold 254 bytes, not the 2000
    // asked for) stay out of the log; its errors reach *why.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool written = writeSet(scratch.filePath("line.shp"), line, areas, polygons, points, why);
    CPLPopErrorHandler();
    if (!written)
        return false;
    // Complete: move each file over its namesake (rename replaces it whole).
    const QDir from(scratch.path());
    for (const QString& name : from.entryList(QDir::Files)) {
        const QByteArray source = QFile::encodeName(from.filePath(name));
        const QByteArray target = QFile::encodeName(QDir(folder).filePath(name));
        if (std::rename(source.constData(), target.constData()) != 0) {
            *why = QDir(folder).filePath(name) + " 未能写入";
            return false;
        }
    }
    return true;
}

// The oilfield passes longPipeline as false: line and polygons stay empty and only special areas
// and points are written. Without a ParaSet the folder is empty, which Write rejects with a
// message.
void ShapefileWriter::OutPutShap(QWidget* asker, bool longPipeline)
{
    if (ptrl::ShowMessageBox(asker, "提示", "是否输出Shap文件？", ptrl::Question, ptrl::OkCancelButtons) == 1)
        return;
    ParaSet* para = ParaSet::Current();
    const QString folder = para ? para->GetShapDir() : QString();
    const std::vector<osg::Vec3d> line = longPipeline ? FeatureQueries::GetLine() : std::vector<osg::Vec3d>();
    const std::vector<Special_Polygon> polygons =
        longPipeline ? FeatureQueries::GetAllPolygons() : std::vector<Special_Polygon>();
    QString why;
    QWidget* parent = IPTRLContext::Instance() ? IPTRLContext::Instance()->GetMainWidget() : nullptr;
    if (Write(folder, line, FeatureQueries::GetAllAreas(), polygons, FeatureQueries::GetAllPoints(), &why))
        ptrl::ShowMessageBox(parent, "提示", "输出Shap完成", ptrl::Warning, ptrl::OkButton);
    else
        ptrl::ShowMessageBox(parent, "提示", ("输出Shap失败：" + why).toStdString(), ptrl::Critical, ptrl::OkButton);
}
