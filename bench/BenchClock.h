// One clock for every process of a benchmark run: CLOCK_MONOTONIC readings taken in two
// processes of one machine can be subtracted from each other.
#pragma once

#include <ctime>

namespace bench {

inline long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace bench
