// Helpers shared by the benchmarks: clocks, medians and the allocator policy.
#pragma once
#include <malloc.h> // mallopt
#include <time.h>   // clock_gettime

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvbench {

// Seconds on a clock: CLOCK_MONOTONIC for wall time, CLOCK_THREAD_CPUTIME_ID
// for the calling thread's CPU time.
inline double Seconds(clockid_t clock = CLOCK_MONOTONIC) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The median of the values (NaN for none).
inline double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Keeps freed memory in the process: the driver frees per-frame memory, and
// without this glibc returns it to the kernel and page faults dominate what
// a frame costs (the ratio would measure the allocator). Call first in main.
inline void KeepFreedMemory(int bytes = 512 * 1024 * 1024) {
    mallopt(M_TRIM_THRESHOLD, bytes);
    mallopt(M_MMAP_THRESHOLD, bytes);
}

// "met" when Value is at most Target, "missed" otherwise (NaN included):
// every benchmark prints it beside each target.
inline const char* Met(double Value, double Target) { return Value <= Target ? "met" : "missed"; }
// The same for a target that is a least value.
inline const char* MetAtLeast(double Value, double Target) { return Value >= Target ? "met" : "missed"; }

} // namespace orvbench
