/*
 * Converts station and polygon observations between database rows and write records, and loads a
 * station item's image and difference data. The read methods look in the current
 * KoObservationCache under the item's id first; on a miss they read the data and store a copy
 * there. Parent stations are looked up through the current PipelineDataSet.
 */
#include "patrolcore/KoItems.h"

#include "patrolcore/KoRecords.h"
#include "patrolcore/ParaSet.h"

namespace {

void putNum(WriteRecord& w, const char* column, const std::string& text)
{
    w.insert({column, {mysqlhelper::Ko_MySQL::FT_NUM, text}});
}

void putStr(WriteRecord& w, const char* column, const std::string& text)
{
    w.insert({column, {mysqlhelper::Ko_MySQL::FT_STR, text}});
}

// Used while no other cache is installed; Install(nullptr) returns to it.
KoObservationCache g_libraryCache;
KoObservationCache* g_cache = nullptr;

} // namespace

void Ko_StationItem::init_from_sqldata(RowMap& row)
{
    fid = StringToInt(row["fid"]);
    id = StringToInt(row["id"]);
    obdata = Ko_Time::FromString(row["obdata"]);
    eo.path = row["eopath"];
    dsm.path = row["dsmpath"];
    dom.path = row["dompath"];
    diff.diffpath = row["diffpath"];
    diff.classdiffpath = row["classdiffpath"];
    comparedata = Ko_Time::FromString(row["comparedata"]);
}

// The id is left out of the record, although init_from_sqldata reads it.
void Ko_StationItem::evalute_record(WriteRecord& w)
{
    putNum(w, "fid", IntToString(fid));
    putStr(w, "obdata", Ko_Time::ToString(obdata));
    putStr(w, "eopath", eo.path);
    putStr(w, "dsmpath", dsm.path);
    putStr(w, "dompath", dom.path);
    putStr(w, "diffpath", diff.diffpath);
    putStr(w, "classdiffpath", diff.classdiffpath);
    putStr(w, "comparedata", Ko_Time::ToString(comparedata));
}

// Leaves fid and id alone, so the target keeps its own identity and parent.
void Ko_StationItem::copydata(const Ko_StationItem& o)
{
    obdata = o.obdata;
    eo = o.eo;
    dom = o.dom;
    dsm = o.dsm;
    diff = o.diff;
    comparedata = o.comparedata;
}

void Ko_StationItem::clear()
{
    eo.clear();
    dom.clear();
    dsm.clear();
    diff.clear();
    fid = id = -1;
}

// GetCacheData creates the slot on a miss, from the still unread dom, so the loaded flag decides
// whether it is a hit. After a failed read the slot stays unloaded and the next call tries again.
bool Ko_StationItem::readdom()
{
    Ko_DomData& cached = KoObservationCache::Current()->GetCacheData(dom, id);
    if (cached.loaded) {
        dom = cached;
        return true;
    }
    if (!dom.ReadDOM())
        return false;
    cached = dom;
    return true;
}

// Shares its cache slot with readclassfi: filled values mark a hit here, filled diffdatas there.
bool Ko_StationItem::readdiffvz()
{
    Ko_DiffData& cached = KoObservationCache::Current()->GetCacheData(diff, id);
    if (!cached.values.empty()) {
        diff = cached;
        return true;
    }
    if (!diff.ReadVz())
        return false;
    cached = diff;
    return true;
}

// Without a ParaSet the buffer is 100 and the mode 1. The show state is applied on a cache hit
// too, since the settings may have changed since the data was stored.
bool Ko_StationItem::readclassfi()
{
    double buffer = 100;
    int mode = 1;
    if (ParaSet* para = ParaSet::Current()) {
        buffer = para->para.bufferValue;
        mode = para->para.showDiffStyle;
    }
    Ko_DiffData& cached = KoObservationCache::Current()->GetCacheData(diff, id);
    if (!cached.diffdatas.empty()) {
        cached.SetShowState(buffer, mode);
        diff = cached;
        return true;
    }
    if (!diff.ReadClassfi())
        return false;
    // Sorted before it is cached, so a hit needs no sorting.
    diff.SortDiffdata(1);
    diff.SetShowState(buffer, mode);
    cached = diff;
    return true;
}

// The item's fid is the id of its parent station. False without a connected database.
template <typename S>
static bool parentOf(const Ko_StationItem& item, int code, S& station)
{
    PipelineDataSet* db = PipelineDataSet::Current();
    if (!db || !db->GetConncetDBState(PipelineDataSet::QuietHere()))
        return false;
    return db->QueryNode("where id=" + IntToString(item.fid), code, station);
}

bool Ko_StationItem::GetParent(int code, Ko_Station& station)
{
    return parentOf(*this, code, station);
}

bool Ko_StationItem::GetParent(int code, Ko_OilStation& station)
{
    return parentOf(*this, code, station);
}

void Ko_PolygonItem::init_from_sqldata(RowMap& row)
{
    fid = StringToInt(row["fid"]);
    id = StringToInt(row["id"]);
    obdata = Ko_Time::FromString(row["obdata"]);
    path = row["path"];
}

void Ko_PolygonItem::evalute_record(WriteRecord& w)
{
    putNum(w, "fid", IntToString(fid));
    putStr(w, "obdata", Ko_Time::ToString(obdata));
    putStr(w, "path", path);
}

void Ko_PolygonItem::copydata(const Ko_PolygonItem& o)
{
    obdata = o.obdata;
    path = o.path;
}

void Ko_PolygonItem::clear()
{
    path.clear();
    fid = -1;
}

// emplace leaves an existing entry as it is, so data counts only on the first request for an id.
Ko_DiffData& KoObservationCache::GetCacheData(const Ko_DiffData& data, int id)
{
    return m_diff.emplace(id, data).first->second;
}

Ko_DomData& KoObservationCache::GetCacheData(const Ko_DomData& data, int id)
{
    return m_dom.emplace(id, data).first->second;
}

void KoObservationCache::remove(int id)
{
    m_diff.erase(id);
    m_dom.erase(id);
}

void KoObservationCache::clearAll()
{
    m_diff.clear();
    m_dom.clear();
}

KoObservationCache* KoObservationCache::Current()
{
    return g_cache ? g_cache : &g_libraryCache;
}

// Stores only the pointer; the caller must keep the cache alive while it is installed.
void KoObservationCache::Install(KoObservationCache* cache)
{
    g_cache = cache;
}
