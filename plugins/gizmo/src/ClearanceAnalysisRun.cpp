/*
 * Runs a clearance analysis from a stored point cloud to obstacle rows, and keeps the results in a
 * database table and a small XML index. Extraction feeds clustering, clustering feeds the rows,
 * and the rows go to the table only after the whole computation has succeeded. Outcomes travel in
 * the result's ok, cancelled and message fields. The index functions stand apart from the run: one
 * writes the paths of an analysis's files, another reads them back, and a third decides whether an
 * index belongs to a given cloud.
 */
#include "ClearanceAnalysisRun.h"

#include "AnalysisNames.h"

#include <earth/SpatialReference.h>

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QTextStream>
#include <QSqlQuery>
#include <QVariant>

namespace gizmo {

// Takes the file name up to its first dot: "/d/t1.a.las" gives "t1". An empty path gives an empty
// name.
QString analysisNameOf(const QString& cloudPath)
{
    return cloudPath.split('/').last().split('.').first();
}

// False means only that the file could not be opened. Broken XML or missing entries still return
// true, so callers have to look at wellFormed and entries before using the paths.
bool readResultIndex(const QString& path, ResultIndex& index)
{
    index = ResultIndex();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    if (!doc.setContent(&file))
        return true;
    index.wellFormed = true;
    // Entries are taken by position, not by tag name, so the order in which writeResultIndex
    // appends them is part of the format.
    const QDomElement root = doc.documentElement();
    const QDomNode first = root.firstChild();
    const QDomNode second = first.nextSibling();
    const QDomNode last = root.lastChild();
    if (!first.isElement() || !second.isElement())
        return true;
    index.entries = true;
    index.id = first.toElement().attribute("id").toInt();
    index.cloud = first.toElement().text();
    index.groupPath = second.toElement().text();
    index.limitPath = last.toElement().text();
    return true;
}

bool writeResultIndex(const QString& path, int id, const QString& cloud, const QString& groupPath,
                      const QString& limitPath)
{
    QDomDocument doc;
    // The declaration has to be appended before the root element to stand at the top of the file.
    doc.appendChild(doc.createProcessingInstruction("xml", "version = \"1.0\" encoding= \"UTF-8\""));
    QDomElement root = doc.createElement("点云文件");
    doc.appendChild(root);
    auto child = [&](const char* name, const QString& text) {
        QDomElement e = doc.createElement(QString::fromUtf8(name));
        e.appendChild(doc.createTextNode(text));
        root.appendChild(e);
        return e;
    };
    // The returned element shares its node with the document, so setting the attribute here
    // changes the tree that is saved.
    child("点云文件路径", cloud).setAttribute("id", id);
    child("聚类结果文件路径", groupPath);
    child("超限点路径", limitPath);
    // Written whole or not at all: a later "372" reads it back.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    // The tag names are not ASCII, so the stream's encoding has to agree with the one declared in
    // the document.
    out.setCodec("UTF-8");
    doc.save(out, 4);
    // Moves the buffered text into the file and makes a failed write visible in the status.
    // Without commit() the temporary file is dropped and an existing index stays as it was.
    out.flush();
    return out.status() == QTextStream::Ok && file.commit();
}

bool indexNamesCloud(const ResultIndex& index, const QString& cloud, const QString& analysisName)
{
    // Accepts the exact path or just the same analysis name, so an index naming "/a/t1.las" still
    // fits the cloud "/b/t1.las".
    return index.entries && (index.cloud == cloud || analysisNameOf(index.cloud) == analysisName);
}

// The name is checked first because a table name cannot be bound as a value and has to be put into
// the SQL text.
bool writeObstacleTable(QSqlDatabase db, const QString& analysisName, const AirportRow& airport,
                        const std::vector<ObstacleRow>& rows, QString& message)
{
    if (!isValidAnalysisName(analysisName.toStdString())) {
        message = "分析名称“" + analysisName + "”只能由字母、数字、下划线或汉字组成";
        return false;
    }
    // Whitelisted above; quoted as an identifier all the same.
    const QString table = "`" + analysisName + "_table`";
    if (!db.isOpen() || !db.transaction()) {
        message = "数据库不可用：" + db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    bool ok = q.exec("CREATE TABLE IF NOT EXISTS " + table + " LIKE jk_result") && q.exec("DELETE FROM " + table);
    // Every measure as the dock stores it, centres too: 6 significant digits.
    auto text = [](double v) { return QString::number(v, 'g', 6); };
    // ok carries the first failure forward: no further row is sent, and the query still holds that
    // error for the message.
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        const ObstacleRow& r = rows[i];
        ok = q.prepare("INSERT INTO " + table +
                       " (id, unit_name, airport_name, airport_level, airport_class, cluster_class, building_high, "
                       "Ultrahigh, jkPosition, centerPt_x, centerPt_y, centerPt_z, Area, class_id) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Placeholders are filled by position, so this list must follow the column list above
        // exactly, longitude going to centerPt_x and latitude to centerPt_y. Shortened by text(),
        // a longitude of 116.397428 is stored as "116.397".
        const QVariant values[] = {r.id, airport.company, airport.name, airport.level, airport.type, QString(""),
                                   text(r.buildingHeight), text(r.overLimit), r.surfaceName, text(r.lon),
                                   text(r.lat), text(r.height), text(r.area), r.category};
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok) {
        message = "障碍物表写入失败：" + q.lastError().text();
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        message = "障碍物表写入失败：" + db.lastError().text();
        return false;
    }
    return true;
}

// Computes the rows without touching the database. Each stage can end the run early, and ok is set
// only after the last one; cloud.system must not be null.
AnalysisResult analyseCloud(const QString& cloudFolder, const CloudPlacement& cloud, const ClearanceModelData& model,
                            const QString& analysisName, uint32_t analysisNumber, const std::atomic<bool>& cancel,
                            std::atomic<int>& progress)
{
    AnalysisResult result;
    if (!isValidAnalysisName(analysisName.toStdString())) {
        result.message = "分析名称“" + analysisName + "”只能由字母、数字、下划线或汉字组成";
        return result;
    }
    Potree::OctreeStore store(cloudFolder.toStdString());
    std::string error;
    if (!store.loadState(error)) {
        result.message = QString::fromStdString(error);
        return result;
    }
    const OverLimitResult over =
        extractOverLimitPoints(store, model.frame, model.meshes, cloud, analysisNumber, cancel, progress);
    // Cancellation takes precedence over an error text when both are present.
    if (!over.error.empty() || over.cancelled) {
        result.cancelled = over.cancelled;
        result.message = over.cancelled ? "净空分析已取消" : QString::fromStdString(over.error);
        return result;
    }
    const ClusterResult clusters = clusterObstacles(over.points, over.surfacePoints, over.surfaceNames, 9.0, &cancel);
    if (clusters.cancelled) {
        result.cancelled = true;
        result.message = "净空分析已取消";
        return result;
    }
    const earth::SpatialReference* geo = cloud.system->getGeographicSRS();
    for (std::size_t k = 0; k < clusters.obstacles.size(); ++k) {
        const Obstacle& o = clusters.obstacles[k];
        ObstacleRow row;
        // Ids are the cluster's index and start at 0.
        row.id = int(k);
        osg::Vec3d g;
        // Cluster coordinates are local to the cloud; the offset restores its own reference system
        // before the change to geographic coordinates.
        cloud.system->transform(osg::Vec3d(o.centre.x + cloud.offset.x, o.centre.y + cloud.offset.y,
                                           o.centre.z + cloud.offset.z),
                                geo, g);
        row.lon = g.x();
        row.lat = g.y();
        row.height = g.z();
        // The top is only shifted by the offset and stays in the cloud's own vertical values,
        // whereas row.height is the z of the transformed centre.
        row.buildingHeight = o.top + cloud.offset.z;
        row.area = o.area;
        row.overLimit = o.overLimit;
        row.surfaceName = QString::fromStdString(o.surfaceName);
        row.category = o.category;
        result.rows.push_back(row);
    }
    result.obstacles = clusters.obstacles;
    result.retained = clusters.retained;
    result.surfaceHeights = clusters.surfaceHeights;
    result.surfaceNames = clusters.surfaceNames;
    result.ok = true;
    result.message = QString("净空分析：%1 个超限点，%2 个障碍物").arg(over.points.size()).arg(result.rows.size());
    return result;
}

// A failed or cancelled analysis never reaches the table, so earlier rows stay untouched then.
// When the writing fails, ok turns false and the message is replaced, but the computed rows remain
// in the result. Qt allows a connection to be used only in the thread that created it, so db has
// to belong to the calling thread.
AnalysisResult runClearanceAnalysis(const QString& cloudFolder, const CloudPlacement& cloud,
                                    const ClearanceModelData& model, const QString& analysisName,
                                    uint32_t analysisNumber, QSqlDatabase db, const AirportRow& airport,
                                    const std::atomic<bool>& cancel, std::atomic<int>& progress)
{
    AnalysisResult result = analyseCloud(cloudFolder, cloud, model, analysisName, analysisNumber, cancel, progress);
    if (result.ok && !writeObstacleTable(db, analysisName, airport, result.rows, result.message))
        result.ok = false;
    return result;
}

} // namespace gizmo
