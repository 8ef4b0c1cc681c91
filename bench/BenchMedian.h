#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace vrx::bench {

// The median of the rounds' nanoseconds, in seconds: one slow round says little.
inline double MedianSeconds(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const qint64 ns =
        values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return double(ns) / 1e9;
}

} // namespace vrx::bench
