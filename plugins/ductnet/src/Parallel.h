// Work split over the cores this process may run on: a tile's segments are
// built and placed cell by cell, each cell by one thread, so that a tile
// comes out the same whichever thread built which cell.
#pragma once

#include <cstddef>
#include <functional>

namespace ductnet {

// The threads forEachIndex uses: the cores this process may run on, at
// most four (a tile's cells are not worth more).
unsigned workThreads();
// Sets the threads instead (0: as above again): a tile built on one thread
// can so be compared with one built on several.
void setWorkThreads(unsigned threads);

// Calls work(i) for every i in [0, n), each once, on up to workThreads()
// threads (this one among them); returns when all are done. The first
// exception a call throws is thrown here, after the others finished.
void forEachIndex(size_t n, const std::function<void(size_t)>& work);

} // namespace ductnet
