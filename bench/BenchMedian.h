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

// The rounds of one side in seconds: the median, and the least and most beside it, so a
// reader sees how far one figure can be trusted on the machine it came from.
struct Spread {
    double Median = 0;
    double Min = 0;
    double Max = 0;
};

inline Spread SpreadOf(const std::vector<qint64> &values) {
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    return {MedianSeconds(values), double(*least) / 1e9, double(*most) / 1e9};
}

} // namespace vrx::bench
