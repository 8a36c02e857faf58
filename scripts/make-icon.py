#!/usr/bin/env python3
"""Draws the program's icon: a teal "T" in a teal frame on black, 48 x 48, as a binary PPM.

Run by hand when the icon should change; its output assets/tarvolique-icon.ppm is committed
and embedded into the program by cmake/embed_icon.cmake.
"""
import pathlib
import sys

SIZE = 48
TEAL = (0, 158, 158)
DARK_TEAL = (0, 52, 52)
BLACK = (0, 0, 0)


def colour_at(x: int, y: int) -> tuple:
    # Frame: a two-pixel teal ring with a dim ring inside it.
    edge = min(x, y, SIZE - 1 - x, SIZE - 1 - y)
    if edge < 2:
        return TEAL
    if edge == 2:
        return DARK_TEAL
    # The letter: a bar across the top and a stem down the middle, with a dim drop shadow.
    def letter(px: int, py: int) -> bool:
        bar = 9 <= py <= 16 and 9 <= px <= 37
        stem = 17 <= py <= 39 and 19 <= px <= 27
        return bar or stem

    if letter(x, y):
        return TEAL
    if letter(x - 2, y - 2):
        return DARK_TEAL
    return BLACK


def main() -> None:
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "assets" / "tarvolique-icon.ppm")
    pixels = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            pixels.extend(colour_at(x, y))
    out.write_bytes(b"P6\n%d %d\n255\n" % (SIZE, SIZE) + bytes(pixels))
    print(out)


if __name__ == "__main__":
    main()
