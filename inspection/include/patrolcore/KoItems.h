// Observations: one survey of a station on one date (Ko_StationItem, with
// the data loaded from its files and, after a change detection, its anomaly
// result) and one observation of a high-consequence area (Ko_PolygonItem).
#pragma once

#include "patrolcore/Ko_DiffData.h"
#include "patrolcore/Ko_EOData.h"
#include "patrolcore/Ko_Grids.h"
#include "patrolcore/KoMySQL.h"
#include "patrolcore/KoText.h"

class Ko_Station;
class Ko_OilStation;

class PATROL_EXPORT Ko_BasicItem
{
public:
    virtual void init_from_sqldata(RowMap& row) = 0;
    virtual void evalute_record(WriteRecord& record) = 0;
    virtual ~Ko_BasicItem() = default;

    int id = -1;
    int fid = -1;
    int type = -1;
    Ko_Time obdata;
};

class PATROL_EXPORT Ko_StationItem : public Ko_BasicItem
{
public:
    Ko_EOData eo;
    Ko_DomData dom;
    Ko_DsmData dsm;
    Ko_DiffData diff;
    Ko_Time comparedata;

    void init_from_sqldata(RowMap& row) override;
    void evalute_record(WriteRecord& record) override;
    void copydata(const Ko_StationItem& other);
    void clear();

    // Through the observation cache, by id.
    bool readdom();
    bool readdiffvz();
    bool readclassfi();

    bool GetParent(int code, Ko_Station& station);
    bool GetParent(int code, Ko_OilStation& station);
    // Confidence of every patch from the two orthophotos.
    void comput_confidence(int& progress);
};

class PATROL_EXPORT Ko_PolygonItem : public Ko_BasicItem
{
public:
    std::string path;  // the media file

    void init_from_sqldata(RowMap& row) override;
    void evalute_record(WriteRecord& record) override;
    void copydata(const Ko_PolygonItem& other);
    void clear();
};

// The per-observation cache of loaded orthophotos and anomaly results,
// which the long-pipeline window keeps; the window installs its own, else a
// cache of the library serves.
class PATROL_EXPORT KoObservationCache
{
public:
    virtual ~KoObservationCache() = default;
    // Stores a copy under the id when the id is not cached; returns the cached one.
    virtual Ko_DiffData& GetCacheData(const Ko_DiffData& data, int id);
    virtual Ko_DomData& GetCacheData(const Ko_DomData& data, int id);
    virtual void remove(int id);
    virtual void clearAll();

    static KoObservationCache* Current();
    // Installs a cache (not owned); null goes back to the library's.
    static void Install(KoObservationCache* cache);

private:
    std::map<int, Ko_DiffData> m_diff;
    std::map<int, Ko_DomData> m_dom;
};
