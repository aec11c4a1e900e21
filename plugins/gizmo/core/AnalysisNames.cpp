/*
 * Screens an analysis name before it is joined into a quoted table identifier, and separately
 * gathers a unit with its descendants through a lookup supplied by the caller.
 */
#include "AnalysisNames.h"

#include <set>

namespace gizmo {

bool isValidAnalysisName(const std::string& name)
{
    if (name.empty() || name.size() > 40)
        return false;
    // Bytes are read as unsigned so that values from 0x80 up pass the last test; as signed chars
    // they would be negative and be rejected.
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c >= 0x80;
        if (!ok)
            return false;
    }
    return true;
}

std::string resultTableName(const std::string& name)
{
    if (!isValidAnalysisName(name))
        return {};
    return "`jcjk_database`.`" + name + "_table`";
}

std::vector<std::string> walkUnits(const std::string& start,
                                   const std::function<std::vector<std::string>(const std::string&)>& childrenOf)
{
    std::vector<std::string> units{start};
    std::set<std::string> seen{start};
    std::vector<std::string> frontier{start};
    while (!frontier.empty()) {
        std::vector<std::string> next;
        // A unit enters seen when first found, so childrenOf runs once per unit and a cycle ends
        // in an empty next.
        for (const std::string& unit : frontier)
            for (const std::string& child : childrenOf(unit))
                if (seen.insert(child).second)
                    next.push_back(child);
        units.insert(units.end(), next.begin(), next.end());
        frontier.swap(next);
    }
    return units;
}

} // namespace gizmo
