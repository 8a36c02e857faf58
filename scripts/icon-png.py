#!/usr/bin/env python3
"""Writes the program's icon at one size as a PNG, for the desktop's hicolor icon theme.

Usage: icon-png.py INPUT.ppm SIZE OUTPUT.png

INPUT is the committed icon (a binary PPM, P6, maxval 255). Every output pixel is the average of
the input area it covers, so 16 and 32 keep the frame and the letter, and 256 stays sharp but for
a one-pixel blend where the 48 input pixels do not fall on whole output pixels.
"""
import pathlib
import struct
import sys
import zlib


def read_ppm(path: pathlib.Path):
    data = path.read_bytes()
    tokens, pos = [], 0
    while len(tokens) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":  # a comment runs to the end of its line
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        tokens.append(data[start:pos])
    if tokens[0] != b"P6" or int(tokens[3]) != 255:
        sys.exit(f"icon-png: {path}: not a binary PPM with maxval 255")
    width, height = int(tokens[1]), int(tokens[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        sys.exit(f"icon-png: {path}: the pixels end early")
    return width, height, pixels


def spans(source: int, size: int):
    """For each output pixel, the input pixels it covers and by how much."""
    scale = source / size
    result = []
    for o in range(size):
        lo, hi = o * scale, (o + 1) * scale
        covered = []
        i = int(lo)
        while i < hi and i < source:
            weight = min(hi, i + 1) - max(lo, i)
            if weight > 1e-9:
                covered.append((i, weight / scale))
            i += 1
        result.append(covered)
    return result


def resample(width: int, height: int, pixels: bytes, size: int) -> bytes:
    xs, ys = spans(width, size), spans(height, size)
    out = bytearray()
    for y_span in ys:
        out.append(0)  # PNG filter type of the row: none
        for x_span in xs:
            total = [0.0, 0.0, 0.0]
            for y, wy in y_span:
                for x, wx in x_span:
                    at = (y * width + x) * 3
                    for c in range(3):
                        total[c] += pixels[at + c] * wx * wy
            out.extend(min(255, int(v + 0.5)) for v in total)
    return bytes(out)


def chunk(kind: bytes, body: bytes) -> bytes:
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def main() -> None:
    if len(sys.argv) != 4:
        sys.exit("usage: icon-png.py INPUT.ppm SIZE OUTPUT.png")
    source, size, target = pathlib.Path(sys.argv[1]), int(sys.argv[2]), pathlib.Path(sys.argv[3])
    width, height, pixels = read_ppm(source)
    rows = resample(width, height, pixels, size)
    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    partial = target.with_name(target.name + ".partial")
    partial.write_bytes(png)
    partial.replace(target)  # whole or not at all


if __name__ == "__main__":
    main()
