// An OSG array of n copies of one value.
#pragma once

#include <osg/Array>

#include <algorithm>

namespace sightline {

template <class ArrayT, class Value> ArrayT* filled(size_t n, const Value& value)
{
    auto* array = new ArrayT(static_cast<unsigned>(n));
    std::fill(array->begin(), array->end(), value);
    return array;
}

} // namespace sightline
