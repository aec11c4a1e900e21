// Walks over observation lists sorted by point name, shared by the point-file
// writers of Blockpose and Tilestitch (their observation records differ, the
// walk does not).
#pragma once

#include "blockpose/BlockposeExport.h"
#include "blockpose/Records.h"

#include <algorithm>
#include <set>
#include <vector>

namespace blockpose {

// fn(first, last) for every run [first, last) of equal point names.
template <typename Obs, typename Fn>
void ForEachPointRun(const std::vector<Obs>& list, Fn fn)
{
    size_t first = 0;
    while (first < list.size()) {
        size_t last = first + 1;
        while (last < list.size() && list[last].pointName == list[first].pointName)
            ++last;
        fn(first, last);
        first = last;
    }
}

// Takes the camera rows whose image has no observation off the list; returns
// the image names of the rows left, in row order (the point file's camera
// indices).
template <typename Obs>
std::vector<CString> KeepObservedCameras(const std::vector<Obs>& observations, std::vector<Motion>& cameras)
{
    std::set<CString> seen;
    for (const Obs& o : observations)
        seen.insert(o.imageName);
    cameras.erase(std::remove_if(cameras.begin(), cameras.end(),
                                 [&seen](const Motion& m) { return !seen.count(m.imageName); }),
                  cameras.end());
    std::vector<CString> order;
    for (const Motion& m : cameras)
        order.push_back(m.imageName);
    return order;
}

// Names of the k first and the k last points by X, then by Y, then by Z,
// sorted (a name may repeat). takeOut: the points named for one axis leave
// the set before the next axis is sorted.
BLOCKPOSE_EXPORT std::vector<CString> ExtremeNames(std::vector<Struction> points, size_t k, bool takeOut);

} // namespace blockpose
