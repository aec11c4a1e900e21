#include "DBPipe.h"

#include "PipeDatabase.h"
#include "PipeReport.h"
#include "PipeVisitor.h"
#include "RowStream.h"

#include <scenehub/Scenehub.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

DBPipe::DBPipe(const std::string& code, const std::string& title, const osg::Vec4ub& color)
    : m_code(code), m_title(title), m_color(color)
{
}

DBPipe::~DBPipe() = default;

void DBPipe::accept(PipeVisitor& visitor)
{
    visitor.apply(*this);
}

std::string DBPipe::joinQuery(const std::string& code)
{
    const std::string line = "ZNWK_" + code + "Line", point = "ZNWK_" + code + "Point";
    return "SELECT " + line + ".*, 管点1.X坐标 as 起点横坐标, 管点1.Y坐标 as 起点纵坐标, 管点1.地面高程 as 起点高程,\t" +
           "管点2.X坐标 as 终点横坐标, 管点2.Y坐标 as 终点纵坐标 ,管点2.地面高程 as 终点高程\t" + "FROM " + line + ", " +
           point + " as 管点1, " + point + " as 管点2 WHERE " + line + ".起点物探号 = 管点1.物探点号\t" + "AND " + line +
           ".终点物探号 = 管点2.物探点号";
}

void DBPipe::readRows(QSqlQuery& query, std::list<CPPipeLine>& records)
{
    ductnet::ColumnPlan<CPPipeLine> plan(query.record());
    const int packed = m_color.r() + m_color.g() * 256 + m_color.b() * 65536;
    // SQLite steps the join here while the records are built on a second
    // thread: a large net's load takes the longer of the two, not both.
    ductnet::streamRows(query, plan.columns(), [&](const ductnet::RowValues& row) {
        records.emplace_back();
        CPPipeLine& record = records.back();
        plan.read(row, record, record.m_attributes);
        record.m_title = m_title;
        record.m_color = packed;
    });
}

bool DBPipe::loadLines(std::list<CPPipeLine>& records)
{
    return ductnet::withPipeDatabase([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(QString::fromStdString(joinQuery(m_code))) || !query.exec()) {
            // A kind without tables is not in this net; tables that are
            // there but do not join (a column missing) are a fault of the
            // database, told once.
            const QStringList tables = db.tables();
            const QString line = QString::fromStdString("ZNWK_" + m_code + "Line");
            if (tables.contains(line) && tables.contains(QString::fromStdString("ZNWK_" + m_code + "Point")))
                ductnet::reportPipeError("管线表无法读取：" + line.toStdString() + "：" +
                                         query.lastError().text().toStdString());
            return false;
        }
        readRows(query, records);
        return true;
    });
}

std::list<CPPipeLine>& DBPipe::getLines()
{
    // Once per kind, whichever thread asks first; the others wait for it.
    std::call_once(m_loadOnce, [this] {
        std::list<CPPipeLine> records;
        m_loadFailed = !loadLines(records);
        m_records.splice(m_records.end(), records);
    });
    return m_records;
}

const std::vector<const CPPipeLine*>& DBPipe::indexed(const LineIndex& index, const std::string& pointNo)
{
    // Once per kind, over the loaded records (they do not change after).
    std::call_once(m_indexOnce, [this] {
        const std::list<CPPipeLine>& lines = getLines();
        m_byStart.reserve(lines.size());
        m_byEnd.reserve(lines.size());
        for (const CPPipeLine& r : lines) {
            m_byStart[r.m_startPointNo].push_back(&r);
            m_byEnd[r.m_endPointNo].push_back(&r);
        }
    });
    static const std::vector<const CPPipeLine*> none;
    const auto it = index.find(pointNo);
    return it == index.end() ? none : it->second;
}

namespace {
// A record's end-point rectangle.
DBPipe::LineBox boxOf(const CPPipeLine& r, unsigned index)
{
    return {std::min(r.m_startX, r.m_endX), std::max(r.m_startX, r.m_endX), std::min(r.m_startY, r.m_endY),
            std::max(r.m_startY, r.m_endY), index};
}

bool meets(const DBPipe::LineBox& b, const earth::GeoExtent& e)
{
    return !(b.minX > e.xMax() || b.maxX < e.xMin() || b.minY > e.yMax() || b.maxY < e.yMin());
}
} // namespace

std::vector<const CPPipeLine*> DBPipe::linesMeeting(const earth::GeoExtent& e)
{
    const std::list<CPPipeLine>& all = getLines();
    std::lock_guard<std::mutex> lock(m_extentMutex);
    if (m_lineOrder.size() != all.size()) { // records are only added (tests replace them)
        m_lineOrder.clear();
        m_byMinX.clear();
        m_unsorted.clear();
        m_widest = 0;
        for (const CPPipeLine& r : all) {
            const unsigned i = unsigned(m_lineOrder.size());
            m_lineOrder.push_back(&r);
            // An end that is not a number lies nowhere: the record has no
            // rectangle, and would otherwise pass every "outside" test.
            if (std::isnan(r.m_startX) || std::isnan(r.m_startY) || std::isnan(r.m_endX) || std::isnan(r.m_endY))
                continue;
            if (std::isfinite(r.m_startX) && std::isfinite(r.m_endX)) {
                m_byMinX.push_back(boxOf(r, i));
                m_widest = std::max(m_widest, std::fabs(r.m_endX - r.m_startX));
            } else {
                m_unsorted.push_back(boxOf(r, i));
            }
        }
        // by smallest x, records of one x in their order
        std::sort(m_byMinX.begin(), m_byMinX.end(), [](const LineBox& a, const LineBox& b) {
            return a.minX < b.minX || (a.minX == b.minX && a.index < b.index);
        });
    }
    // A record meeting the extent has minX <= xMax and minX >= xMin - widest.
    auto it = std::lower_bound(m_byMinX.begin(), m_byMinX.end(), e.xMin() - m_widest,
                               [](const LineBox& b, double x) { return b.minX < x; });
    std::vector<unsigned> found;
    for (; it != m_byMinX.end() && !(it->minX > e.xMax()); ++it)
        if (meets(*it, e))
            found.push_back(it->index);
    for (const LineBox& b : m_unsorted)
        if (meets(b, e))
            found.push_back(b.index);
    std::sort(found.begin(), found.end());
    std::vector<const CPPipeLine*> lines;
    lines.reserve(found.size());
    for (unsigned i : found)
        lines.push_back(m_lineOrder[i]);
    return lines;
}

const std::vector<const CPPipeLine*>& DBPipe::linesStartingAt(const std::string& pointNo)
{
    return indexed(m_byStart, pointNo);
}

const std::vector<const CPPipeLine*>& DBPipe::linesEndingAt(const std::string& pointNo)
{
    return indexed(m_byEnd, pointNo);
}

void DBPipe::addPointKind(osg::ref_ptr<DBPoint> kind)
{
    if (!kind.valid())
        return;
    m_pointKinds.push_back(kind);
    kind->setPipe(this);
    // The kind's colour is the pipe's, set once here rather than by each
    // tile (tiles are built on several threads at once).
    kind->getColor() = osg::Vec4d(m_color.r() / 255.0, m_color.g() / 255.0, m_color.b() / 255.0, m_color.a() / 255.0);
}

DBPoint* DBPipe::findPointKind(std::string title)
{
    for (const osg::ref_ptr<DBPoint>& kind : m_pointKinds)
        if (kind->getTitle() == title)
            return kind.get();
    return nullptr;
}

void DBPipe::setPipeVisible(bool visible)
{
    const osg::Node::NodeMask mask = visible ? ~0u : 0u;
    std::lock_guard<std::mutex> lock(m_tileMutex);
    for (auto it = m_tileRoots.begin(); it != m_tileRoots.end();) {
        osg::ref_ptr<osg::Group> root;
        if (it->lock(root)) {
            root->setNodeMask(mask);
            ++it;
        } else {
            it = m_tileRoots.erase(it);
        }
    }
}

void DBPipe::setPipeLidVisible(bool visible)
{
    std::lock_guard<std::mutex> lock(m_partMutex);
    if (m_lidShown == visible)
        return;
    m_lidShown = visible;
    for (const osg::ref_ptr<DBPoint>& kind : m_pointKinds)
        kind->setLidVisible(visible);
}

void DBPipe::setPipeLipVisible(bool visible)
{
    std::lock_guard<std::mutex> lock(m_partMutex);
    if (m_lipShown == visible)
        return;
    m_lipShown = visible;
    for (const osg::ref_ptr<DBPoint>& kind : m_pointKinds)
        kind->setLipVisible(visible);
}

double DBPipe::getStartHeight(const CPPipeLine& r)
{
    return g_playerManager.getHeight(r.m_startX, r.m_startY) - r.m_startDepth;
}

double DBPipe::getEndHeight(const CPPipeLine& r)
{
    return g_playerManager.getHeight(r.m_endX, r.m_endY) - r.m_endDepth;
}

osg::Vec4 DBPipe::colorF() const
{
    return osg::Vec4(m_color.r() / 255.0f, m_color.g() / 255.0f, m_color.b() / 255.0f, m_color.a() / 255.0f);
}
