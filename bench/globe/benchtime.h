// Timing helpers of the globe benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace benchtime {

// Milliseconds a call of frame() takes, over `frames` calls.
inline double msPerFrame(const std::function<void(int)>& frame, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame(i);
    return 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace benchtime
