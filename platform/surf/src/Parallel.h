// Runs a loop over [0, count) on the cores this process may use, in
// contiguous chunks, one thread per chunk; the calling thread takes the
// first chunk. A chunk's body must not touch what another chunk touches.
#pragma once

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace surf {

inline int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Number of chunks parallelChunks makes of `count` items; `minChunk` keeps
// small loops on one thread.
inline int chunkCount(int count, int minChunk)
{
    return std::max(1, std::min(usableCores(), count / std::max(1, minChunk)));
}

// body(chunk, from, to) for chunk = 0 .. chunks - 1, the ranges in order
// and together [0, count).
template <class Body>
void parallelChunks(int count, int chunks, const Body& body)
{
    const auto range = [&](int c) { body(c, int(long(count) * c / chunks), int(long(count) * (c + 1) / chunks)); };
    std::vector<std::thread> threads;
    threads.reserve(size_t(chunks - 1));
    for (int c = 1; c < chunks; ++c) {
        // A thread that cannot be started leaves its chunk to this one.
        try {
            threads.emplace_back(range, c);
        } catch (const std::system_error&) {
            range(c);
        }
    }
    range(0);
    for (std::thread& t : threads)
        t.join();
}

} // namespace surf
