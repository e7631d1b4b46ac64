#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// Timings of one kind, and how many of the frames shown were the ones asked for.
struct Series {
    std::vector<double> ms;
    int asked = 0;
    int exact = 0;
    void add(double t) { ms.push_back(t); }
    void check(bool ok)
    {
        ++asked;
        exact += ok;
    }
    // -1 when there is nothing to report.
    double quantile(double q) const
    {
        if (ms.empty()) return -1;
        auto v = ms;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
    }
    double median() const { return quantile(0.5); }
};

inline double ratio(double a, double b) { return a >= 0 && b > 0 ? a / b : -1; }

} // namespace bench
