// Scaling the embedded icon down to the sizes a window manager asks for.
#include "console/icon.h"

#include <algorithm>
#include <cstdint>

namespace console {

IconImage downscaleIcon(const IconImage& source, int size) {
    IconImage out{size, std::vector<uint32_t>(size_t(size) * size)};
    const int n = source.size;
    if (size <= 0 || n <= 0 || source.argb.size() != size_t(n) * n) return out;
    for (int ty = 0; ty < size; ++ty) {
        // Source rows [y0, y1) fall under this target row; at least one.
        int y0 = ty * n / size, y1 = std::max((ty + 1) * n / size, y0 + 1);
        for (int tx = 0; tx < size; ++tx) {
            int x0 = tx * n / size, x1 = std::max((tx + 1) * n / size, x0 + 1);
            uint64_t sum[4] = {};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    uint32_t p = source.argb[size_t(y) * n + x];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (p >> (24 - 8 * c)) & 0xFF;
                }
            uint64_t count = uint64_t(y1 - y0) * (x1 - x0);
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= uint32_t((sum[c] + count / 2) / count) << (24 - 8 * c);
            out.argb[size_t(ty) * size + tx] = p;
        }
    }
    return out;
}

} // namespace console
