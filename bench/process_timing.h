// What the C++ benches share: milliseconds on the steady clock, medians and maxima, a dropped page
// cache for cold runs, and `look` timed as a whole process with its output in a file.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double maximum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Drops the clean page cache (root only): what is read next comes from the disk.
inline bool dropPageCache() {
    ::sync();
    FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!f) return false;
    const bool ok = std::fputs("3\n", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// `look WORD LIST`, output to `outPath`, timed as a whole process.
inline double lookOnce(const std::string& list, const std::string& word, const char* outPath) {
    // The child's freopen would flush a copy of what this process has not written yet.
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(outPath, "w", stdout)) ::_exit(127);
        ::execlp("look", "look", word.c_str(), list.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return msSince(start);
}

// The arguments after DIR: a number of lookups (else `lookups` stays) and --cold.
inline bool coldAndLookups(int argc, char** argv, int& lookups) {
    bool cold = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--cold")
            cold = true;
        else
            lookups = std::atoi(argv[i]);
    }
    return cold;
}

} // namespace bench
