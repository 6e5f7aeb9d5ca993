// Helpers shared by the benchmarks: clocks, medians, samples, a scratch
// folder, child processes and the allocator policy.
#pragma once
#include <fcntl.h>    // O_WRONLY
#include <malloc.h>   // mallopt
#include <spawn.h>    // posix_spawn
#include <stdlib.h>   // mkdtemp
#include <sys/wait.h> // waitpid
#include <time.h>     // clock_gettime
#include <unistd.h>   // environ

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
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

// Timings of one figure, in seconds.
struct Sample {
    std::vector<double> t;
    double Median() const { return orvbench::Median(t); }
    double Min() const { return t.empty() ? NAN : *std::min_element(t.begin(), t.end()); }
    double Max() const { return t.empty() ? NAN : *std::max_element(t.begin(), t.end()); }
};

// Seconds F takes on the wall clock.
inline double Time(const std::function<void()>& F) {
    const double t0 = Seconds();
    F();
    return Seconds() - t0;
}

// A folder of its own under the system's temporary folder (named Prefix
// and six random letters), removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& Prefix) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& Name) const { return path_ + "/" + Name; }

private:
    std::string path_;
};

// Runs Words as a child process to its exit, its standard output into the
// file Output (made or emptied), its standard error dropped; seconds from
// the spawn to the exit, or -1 when it failed.
inline double Spawn(std::vector<std::string> Words, const std::string& Output = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& w : Words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const double start = Seconds();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, Words[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double t = Seconds() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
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
