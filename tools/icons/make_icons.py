#!/usr/bin/env python3
"""Draws the collector's icons and writes them as Windows .ico files.

    make_icons.py OUTPUT_FOLDER

tallyport.ico  the program icon: a hand-held data terminal (dark body, a
               screen of record lines, keys) sending an infrared beam.
warning.ico    a red disc with a white exclamation mark, shown while the
               COM port is not available.

Each icon holds 16, 20, 24, 32, 40, 48 and 64 pixel images as 32-bit BGRA
bitmaps and a 256 pixel image as PNG. Shapes are drawn as distance fields,
so edges are smooth at every size. Only the standard library is used.
"""

import math
import os
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)


# Signed distances (negative inside) in a unit square, y growing downwards.
def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def rounded_box(x, y, left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    return outside + min(max(dx, dy), 0.0) - radius


def segment(x, y, ax, ay, bx, by, r):
    px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - vx * t, py - vy * t) - r


def arc(x, y, cx, cy, r, width, start, end):
    """A ring segment between the angles start and end (radians)."""
    angle = math.atan2(y - cy, x - cx)
    if start <= angle <= end:
        return abs(math.hypot(x - cx, y - cy) - r) - width / 2
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (start, end)]
    return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2


# Each picture is a list of layers, bottom first: (distance function, RGBA).
def warning_layers(small):
    red = (200, 24, 24, 255)
    rim = (140, 10, 10, 255)
    white = (255, 255, 255, 255)
    bar = 0.075 if small else 0.06
    return [
        (lambda x, y: circle(x, y, 0.5, 0.5, 0.47), rim),
        (lambda x, y: circle(x, y, 0.5, 0.5, 0.47 - (0.05 if small else 0.035)), red),
        (lambda x, y: segment(x, y, 0.5, 0.23, 0.5, 0.58, bar), white),
        (lambda x, y: circle(x, y, 0.5, 0.75, bar * 1.15), white),
    ]


def program_layers(small):
    body = (52, 62, 78, 255)
    edge = (28, 34, 44, 255)
    screen = (170, 222, 196, 255)
    ink = (34, 96, 70, 255)
    key = (150, 160, 176, 255)
    beam = (226, 40, 40, 255)
    layers = [
        (lambda x, y: rounded_box(x, y, 0.16, 0.12, 0.70, 0.95, 0.09), edge),
        (lambda x, y: rounded_box(x, y, 0.19, 0.15, 0.67, 0.92, 0.07), body),
        (lambda x, y: rounded_box(x, y, 0.24, 0.21, 0.62, 0.52, 0.03), screen),
    ]
    lines = (0.30, 0.43) if small else (0.29, 0.36, 0.43)
    for i, ly in enumerate(lines):
        right = 0.56 if i % 2 == 0 else 0.48
        layers.append((lambda x, y, ly=ly, right=right: segment(x, y, 0.30, ly, right, ly, 0.022 if not small else 0.03),
                       ink))
    rows = (0.66, 0.80) if small else (0.62, 0.72, 0.82)
    cols = (0.32, 0.54) if small else (0.30, 0.43, 0.56)
    for ky in rows:
        for kx in cols:
            layers.append((lambda x, y, kx=kx, ky=ky: rounded_box(x, y, kx - 0.045, ky - 0.03, kx + 0.045, ky + 0.03,
                                                                   0.015), key))
    # The infrared window at the top and its beam.
    layers.append((lambda x, y: rounded_box(x, y, 0.34, 0.08, 0.52, 0.14, 0.02), beam))
    for r in ((0.16,) if small else (0.12, 0.22)):
        layers.append((lambda x, y, r=r: arc(x, y, 0.62, 0.24, r + 0.08, 0.045 if not small else 0.06,
                                             -1.35, -0.25), beam))
    return layers


def render(layers, size):
    """RGBA rows, top row first, with straight (not premultiplied) alpha.

    Each layer covers a pixel by how far its centre lies inside the shape,
    measured in pixels: the distance field gives smooth edges at any size."""
    pixels = []
    for py in range(size):
        y = (py + 0.5) / size
        row = []
        for px in range(size):
            x = (px + 0.5) / size
            r = g = b = a = 0.0  # premultiplied
            for shape, (lr, lg, lb, la) in layers:
                coverage = min(1.0, max(0.0, 0.5 - shape(x, y) * size))
                if coverage == 0.0:
                    continue
                alpha = coverage * la / 255.0
                r, g, b = r * (1 - alpha) + lr * alpha, g * (1 - alpha) + lg * alpha, b * (1 - alpha) + lb * alpha
                a = a * (1 - alpha) + alpha
            if a <= 0.0:
                row.append((0, 0, 0, 0))
            else:
                row.append((int(round(r / a)), int(round(g / a)), int(round(b / a)), int(round(a * 255))))
        pixels.append(row)
    return pixels


def bmp_image(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def png_image(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_ico(path, picture):
    images = []
    for size in SIZES:
        pixels = render(picture(size <= 24), size)
        images.append((size, png_image(pixels) if size >= 256 else bmp_image(pixels)))
    offset = 6 + 16 * len(images)
    directory = b""
    for size, data in images:
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(data for _, data in images))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icons.py OUTPUT_FOLDER")
    os.makedirs(sys.argv[1], exist_ok=True)
    write_ico(os.path.join(sys.argv[1], "tallyport.ico"), program_layers)
    write_ico(os.path.join(sys.argv[1], "warning.ico"), warning_layers)


if __name__ == "__main__":
    main()
