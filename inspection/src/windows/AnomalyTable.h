// How the project trees reach the anomaly table window: the context's
// AVWindow, through these few calls (tests may put others in their place
// with setAnomalyTable).
#pragma once

#include <functional>

class Ko_StationItem;

namespace ptrl {

struct AnomalyTable
{
    std::function<int()> shownId;                    // id of the observation shown, -1: none
    std::function<void(Ko_StationItem&)> show;       // clear, take the observation, fill
    std::function<void(bool completely)> clear;      // clearall() / clear()
    std::function<void()> save;
};

AnomalyTable& anomalyTable();
void setAnomalyTable(const AnomalyTable& table);

} // namespace ptrl
