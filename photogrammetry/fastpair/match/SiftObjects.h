// The extractor and matcher of the SIFT layer, made as every stage of this
// library makes them.
#pragma once

#include "siftgpu/SiftGPU.h"

#include <memory>

namespace fastpair {

struct SiftObjects
{
    std::unique_ptr<SiftGPU> extractor;
    std::unique_ptr<SiftMatchGPU> matcher;
};

// Factory 1 with 1 and factory 2 with `capacity`; the extractor gets
// "-fo -1 -v 1". False when it has no context with full support.
bool OpenSift(SiftObjects& sift, int capacity);

} // namespace fastpair
