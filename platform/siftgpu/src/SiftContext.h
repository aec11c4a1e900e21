// Pieces shared by the extractor and the matcher.
#pragma once

namespace siftgpu {

constexpr int kDescriptorLength = 128;

// Whether the environment refuses contexts (SIFTGPU_REFUSE_CONTEXT).
bool ContextRefused();

// Scales every row of 128 floats to unit Euclidean length (zero rows stay).
void NormaliseRows(float* rows, int count);

} // namespace siftgpu
