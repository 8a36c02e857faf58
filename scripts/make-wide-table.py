#!/usr/bin/env python3
"""Writes src/text/wide_characters.h: the code points a terminal draws over two cells.

Those are the East Asian Wide (W) and Fullwidth (F) characters of Unicode's EastAsianWidth.txt,
with the blocks whose unassigned code points default to W, as merged ranges. Run by hand when
Unicode's data changes; the table is committed. The data file comes with Debian's unicode-data
package (apt-get install unicode-data).

usage: make-wide-table.py [EastAsianWidth.txt] [output header]
"""
import pathlib
import re
import sys

DATA = pathlib.Path("/usr/share/unicode/EastAsianWidth.txt")
OUTPUT = pathlib.Path(__file__).resolve().parent.parent / "src/text/wide_characters.h"

# Unassigned code points of these ranges are W too (the file's header says so).
DEFAULT_WIDE = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF),
                (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)]

LINE = re.compile(r"^([0-9A-Fa-f]+)(?:\.\.([0-9A-Fa-f]+))?\s*;\s*(\w+)")


def wide_ranges(text: str) -> tuple:
    version = "?"
    ranges = list(DEFAULT_WIDE)
    for line in text.splitlines():
        if line.startswith("# EastAsianWidth-"):
            version = line[len("# EastAsianWidth-"):].removesuffix(".txt").strip()
        match = LINE.match(line)
        if not match or match.group(3) not in ("W", "F"):
            continue
        first = int(match.group(1), 16)
        last = int(match.group(2) or match.group(1), 16)
        ranges.append((first, last))
    ranges.sort()
    merged = []
    for first, last in ranges:
        if merged and first <= merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], max(merged[-1][1], last))
        else:
            merged.append((first, last))
    return version, merged


def header(version: str, ranges: list) -> str:
    rows = []
    for i in range(0, len(ranges), 4):
        rows.append("    " + " ".join(f"{{0x{a:05X}, 0x{b:05X}}}," for a, b in ranges[i:i + 4]))
    body = "\n".join(rows)
    return f"""// The characters a terminal draws over two cells: Unicode's East Asian Wide and Fullwidth
// characters (EastAsianWidth-{version}.txt, with the unassigned code points of the blocks that
// default to Wide). Written by scripts/make-wide-table.py; run it again rather than edit this.
#pragma once

#include <cstddef>

struct WideRange {{
    char32_t first, last;
}};

inline constexpr WideRange wideRanges[] = {{
{body}
}};

// Whether the character takes two cells: a binary search over the ranges.
constexpr bool isWideCharacter(char32_t c) {{
    if (c < wideRanges[0].first) return false;
    size_t low = 0, high = sizeof wideRanges / sizeof wideRanges[0];
    while (high - low > 1) {{
        const size_t middle = (low + high) / 2;
        if (wideRanges[middle].first <= c)
            low = middle;
        else
            high = middle;
    }}
    return c <= wideRanges[low].last;
}}
"""


def main() -> int:
    data = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DATA
    output = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else OUTPUT
    if not data.is_file():
        print(f"{data}: not there (apt-get install unicode-data)", file=sys.stderr)
        return 1
    version, ranges = wide_ranges(data.read_text(encoding="utf-8"))
    output.write_text(header(version, ranges), encoding="utf-8")
    print(f"{output}: {len(ranges)} ranges from EastAsianWidth-{version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
