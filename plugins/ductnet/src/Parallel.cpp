/*
 * Hands out a loop's indices to a few threads through one shared counter, so a thread that gets
 * short items simply takes more of them. The calling thread works too and then joins its helpers,
 * so `work` may refer to the caller's locals. Each call starts and joins its own threads; only
 * g_chosen and the core count, read once, outlive it.
 */
#include "Parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ductnet {

namespace {
std::atomic<unsigned> g_chosen{0};
} // namespace

unsigned workThreads()
{
    // the affinity, not the machine's cores: a process pinned to two cores
    // gains nothing from more threads
    static const unsigned allowed = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        // A failed query counts as one core; 16 cores are cut to 4 below.
        const int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        return unsigned(std::max(1, std::min(4, count)));
    }();
    const unsigned chosen = g_chosen;
    return chosen > 0 ? chosen : allowed;
}

void setWorkThreads(unsigned threads)
{
    g_chosen = threads;
}

void forEachIndex(size_t n, const std::function<void(size_t)>& work)
{
    const size_t threads = std::min<size_t>(workThreads(), n);
    if (threads <= 1) {
        for (size_t i = 0; i < n; ++i)
            work(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::mutex errorMutex;
    std::exception_ptr error;
    auto run = [&] {
        for (size_t i = next++; i < n; i = next++) {
            // An exception leaving a helper's thread function would end the process, so it is kept
            // for the caller and the loop goes on.
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error)
                    error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers)
        helper.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace ductnet
