// What the file-touching fuzz targets share: one headless console for the whole process and a
// scratch directory of their own under /tmp.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/headless/headless_platform.h"

// Binds a headless console the first time it is called; later calls do nothing.
inline void bindHeadlessOnce() {
    static console::HeadlessPlatform platform;
    static const bool bound = (console::bind(platform), true);
    (void)bound;
}

// A directory of this process's own, made on the first call.
inline const std::string& scratchDir() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}
