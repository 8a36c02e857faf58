// What the file-touching fuzz targets share: a scratch directory of their own under /tmp.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

// A directory of this process's own, made on the first call.
inline const std::string& scratchDir() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}
