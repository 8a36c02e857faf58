// What the file-touching fuzz targets share: a scratch directory of their own in the folder the
// fuzzer runs in (run_fuzzer.sh runs each in a temporary folder it removes afterwards).
#pragma once

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A directory of this process's own, made on the first call.
inline const std::string& scratchDir() {
    static const std::string dir = [] {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here)) std::abort();
        std::string pattern = std::string(here) + "/fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}
