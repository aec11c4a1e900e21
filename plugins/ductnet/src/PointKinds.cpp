#include "PointKinds.h"

#include "DBPipe.h"
#include "PipeDatabase.h"
#include "PipeVisitor.h"

#include <scenehub/CommandHandler.h>
#include <scenehub/Scenehub.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// The rows of one kind, shared by its features. A load that gave none is
// tried again only once the configuration or the database has changed
// (triedWith), so that a kind without a point table does not open the
// database at every tile.
struct KindRows
{
    std::mutex mutex;
    std::string triedWith;
    // The rows by title (their 测点性质 and, when it differs, their
    // 附属设施), in row order, split as they are read. Each list is held
    // once, by the kind and by the features of its title; a reload makes
    // new lists, so a feature's list never changes under it.
    std::unordered_map<std::string, std::shared_ptr<std::list<CPPoint>>> byTitle;
    size_t held = 0;       // rows kept by the last load (0: none yet)
    unsigned loadings = 0; // loads that kept some rows
    // The titles of the kind's features: the rows kept are those some
    // feature takes (the others, often most of a table, are not held).
    std::set<std::string> titles;
};

KindRows& kindRows(const std::string& code)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<KindRows>> registry;
    std::lock_guard<std::mutex> lock(registryMutex);
    std::unique_ptr<KindRows>& entry = registry[code];
    if (!entry)
        entry.reset(new KindRows);
    return *entry;
}

} // namespace

DBKindPoint::DBKindPoint(const std::string& code, const std::string& title, bool facility)
    : DBPoint(title, facility), m_code(code)
{
    // A feature of a title new to the kind after its rows were read: they
    // are read again at the next use, with this title's rows kept too.
    KindRows& kind = kindRows(code);
    std::lock_guard<std::mutex> lock(kind.mutex);
    if (kind.titles.insert(title).second && kind.held) {
        kind.byTitle.clear();
        kind.held = 0;
        kind.triedWith.clear();
    }
}

std::string DBKindPoint::pointQuery(const std::string& code)
{
    return "SELECT * FROM ZNWK_" + code + "Point";
}

bool DBKindPoint::loadPoints(std::list<CPPoint>& records)
{
    return ductnet::withPipeDatabase([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(QString::fromStdString(pointQuery(m_code))) || !query.exec())
            return false;
        // The kind's titles: getPoints holds the kind's lock.
        const std::set<std::string>& titles = kindRows(m_code).titles;
        const QSqlRecord columns = query.record();
        bool titled = false; // a column fills 测点性质 or 附属设施
        for (int i = 0; i < columns.count(); ++i) {
            const CPPoint::Field field = CPPoint::fieldOf(columns.fieldName(i).toStdString());
            titled = titled || field.text == &CPPoint::pointProperty || field.text == &CPPoint::facilityName;
        }
        if (!titled && !titles.count(""))
            return true; // every row's titles are empty: none is a feature's
        ductnet::ColumnPlan<CPPoint> plan(columns);
        while (query.next()) {
            records.emplace_back();
            plan.read(query, records.back(), records.back().attributes);
            const CPPoint& r = records.back();
            if (!titles.count(r.pointProperty) && !titles.count(r.facilityName))
                records.pop_back();
        }
        return true;
    });
}

std::list<CPPoint>& DBKindPoint::getPoints()
{
    if (!m_records.empty()) // filled by a subclass of its own
        return m_records;
    if (m_rows && !m_rows->empty())
        return *m_rows;
    KindRows& kind = kindRows(m_code);
    std::lock_guard<std::mutex> lock(kind.mutex);
    if (!kind.held) {
        const std::string stamp = ductnet::pipeSourceStamp();
        if (stamp != kind.triedWith) {
            kind.triedWith = stamp;
            std::list<CPPoint> rows;
            loadPoints(rows);
            splitByTitle(rows, kind.titles, kind.byTitle);
            kind.held = rows.size();
            if (kind.held)
                ++kind.loadings;
        }
    }
    // The kind's rows change only from none to all: take this title's list
    // once they are there (and not again at every tile when none is ours).
    if (m_takenFrom != kind.loadings) {
        m_takenFrom = kind.loadings;
        const auto mine = kind.byTitle.find(m_title);
        if (mine != kind.byTitle.end())
            m_rows = mine->second;
    }
    return m_rows ? *m_rows : m_records;
}

void DBKindPoint::splitByTitle(std::list<CPPoint>& rows, const std::set<std::string>& titles,
                               std::unordered_map<std::string, std::shared_ptr<std::list<CPPoint>>>& byTitle)
{
    const auto listOf = [&](const std::string& title) -> std::list<CPPoint>& {
        std::shared_ptr<std::list<CPPoint>>& list = byTitle[title];
        if (!list)
            list = std::make_shared<std::list<CPPoint>>();
        return *list;
    };
    for (CPPoint& r : rows) {
        const bool second = r.facilityName != r.pointProperty && titles.count(r.facilityName);
        if (titles.count(r.pointProperty)) {
            if (second)
                listOf(r.pointProperty).push_back(r);
            else
                listOf(r.pointProperty).push_back(std::move(r));
        }
        if (second)
            listOf(r.facilityName).push_back(std::move(r));
    }
}

std::vector<CPPipeLine> DBPipeKindPoint::getStartPipes(CPPoint record)
{
    PipeStVisitor visitor(record.pointNumber);
    if (m_pipe)
        m_pipe->accept(visitor);
    return visitor.m_records;
}

std::vector<CPPipeLine> DBPipeKindPoint::getEndPipes(CPPoint record)
{
    PipeEdVisitor visitor(record.pointNumber);
    if (m_pipe)
        m_pipe->accept(visitor);
    return visitor.m_records;
}

namespace {

// 0.2 along (to - from); zero when the two ends coincide.
osg::Vec3d armAlong(const osg::Vec3d& from, const osg::Vec3d& to)
{
    const osg::Vec3d d = to - from;
    const double length = d.length();
    return length > 0 ? d * (0.2 / length) : osg::Vec3d();
}

} // namespace

osg::Vec3d DBPipeKindPoint::getStartArm(const CPPipeLine& line)
{
    const osg::Vec3d s(line.m_startX, line.m_startY, m_pipe->getStartHeight(line));
    const osg::Vec3d e(line.m_endX, line.m_endY, m_pipe->getEndHeight(line));
    return armAlong(s, e);
}

osg::Vec3d DBPipeKindPoint::getEndArm(const CPPipeLine& line)
{
    const osg::Vec3d s(line.m_startX, line.m_startY, m_pipe->getStartHeight(line));
    const osg::Vec3d e(line.m_endX, line.m_endY, m_pipe->getEndHeight(line));
    return armAlong(e, s);
}

double DBPipeKindPoint::armRadius(const std::string& section)
{
    // the text before the first "X" (all of it when there is none), read
    // as a number; no list of parts made for every arm
    return 1.1 * std::atof(section.substr(0, section.find('X')).c_str()) / 2000;
}

std::vector<PipeArm> DBPipeKindPoint::getStartArms(const CPPoint& record)
{
    std::vector<PipeArm> arms;
    if (!m_pipe)
        return arms;
    // the kind's index, not getStartPipes: no copies of the lines
    for (const CPPipeLine* line : m_pipe->linesStartingAt(record.pointNumber)) {
        PipeArm arm{getStartArm(*line), armRadius(line->m_sectionSize)};
        if (arm.direction.length2() > 0)
            arms.push_back(arm);
    }
    return arms;
}

std::vector<PipeArm> DBPipeKindPoint::getEndArms(const CPPoint& record)
{
    std::vector<PipeArm> arms;
    if (!m_pipe)
        return arms;
    for (const CPPipeLine* line : m_pipe->linesEndingAt(record.pointNumber)) {
        PipeArm arm{getEndArm(*line), armRadius(line->m_sectionSize)};
        if (arm.direction.length2() > 0)
            arms.push_back(arm);
    }
    return arms;
}
