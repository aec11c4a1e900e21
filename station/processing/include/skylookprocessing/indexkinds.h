// The two numberings of the vegetation indices. A run (the settings page's
// algorithm, a run task's "indexType") counts NDVI, GNDVI, NDRE; region
// statistics (the statistics form, a statistics task's "indexType") count
// NDVI, NDRE, GNDVI and reflectance. Task maps carry them as integers; in the
// code they are these two types, which never convert into each other.
#pragma once

#include <QString>

namespace skyproc {

enum class RunIndex : int { Ndvi = 0, Gndvi = 1, Ndre = 2 };

enum class StatisticsIndex : int { Ndvi = 0, Ndre = 1, Gndvi = 2, Reflectance = 3 };

// The run index a task's integer names; false for any other value.
inline bool runIndexFrom(int value, RunIndex& out)
{
    if (value < int(RunIndex::Ndvi) || value > int(RunIndex::Ndre))
        return false;
    out = RunIndex(value);
    return true;
}

// The statistics index of a task's integer: 1 NDRE, 2 GNDVI, 3 reflectance,
// any other value NDVI.
inline StatisticsIndex statisticsIndexFrom(int value)
{
    switch (value) {
    case int(StatisticsIndex::Ndre):
    case int(StatisticsIndex::Gndvi):
    case int(StatisticsIndex::Reflectance):
        return StatisticsIndex(value);
    default:
        return StatisticsIndex::Ndvi;
    }
}

// "NDVI", "GNDVI" or "NDRE", as product file names carry them.
inline QString indexName(RunIndex index)
{
    switch (index) {
    case RunIndex::Gndvi: return QStringLiteral("GNDVI");
    case RunIndex::Ndre: return QStringLiteral("NDRE");
    case RunIndex::Ndvi: break;
    }
    return QStringLiteral("NDVI");
}

// The index name of a statistics index; empty for reflectance.
inline QString indexName(StatisticsIndex index)
{
    switch (index) {
    case StatisticsIndex::Ndre: return QStringLiteral("NDRE");
    case StatisticsIndex::Gndvi: return QStringLiteral("GNDVI");
    case StatisticsIndex::Reflectance: return QString();
    case StatisticsIndex::Ndvi: break;
    }
    return QStringLiteral("NDVI");
}

} // namespace skyproc
