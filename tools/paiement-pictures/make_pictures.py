#!/usr/bin/env python3
"""Draws paiement's pictures at build time: the waiting animation
compteur0.bmp ... compteur12.bmp and the program icon paiement.ico.

The animation is a ring of twelve blue capsule-shaped bars at the hour
positions of a clock face on white, 200 x 200 pixels. In picture n (1 to 12)
the bars at hours n and n + 1 (12 is followed by 1) are pale grey, so that
showing 1, 2, ... 12 moves the pale pair clockwise; in picture 0 every bar
is blue. The pictures are 8-bit bitmaps whose palette holds the white-to-blue
and white-to-grey shades of the anti-aliased edges.

The icon is a blue payment card with its magnetic stripe and chip, in the
sizes Windows asks for.

Usage: make_pictures.py OUTPUT_FOLDER
"""

import math
import os
import struct
import sys
import zlib

SIZE = 200
CENTRE = SIZE / 2
BAR_RADIUS = 8.5          # half the bar's thickness
BAR_FROM, BAR_TO = 61, 81  # distance from the centre of the bar's two round ends
WHITE = (255, 255, 255)
BLUE = (0, 102, 204)
GREY = (206, 206, 206)
BLUE_SHADES = 127          # palette 1 ... 127: white to blue; 128 ... 255: white to grey


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def ring_coverage():
    """For every pixel: (hour 1 ... 12 of the bar it belongs to, coverage 0 ... 1)."""
    bars = []
    for hour in range(1, 13):
        angle = math.radians(30 * hour)
        ux, uy = math.sin(angle), -math.cos(angle)
        bars.append((hour, CENTRE + BAR_FROM * ux, CENTRE + BAR_FROM * uy, CENTRE + BAR_TO * ux, CENTRE + BAR_TO * uy))
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            radius = math.hypot(px - CENTRE, py - CENTRE)
            best = (0, 0.0)
            if BAR_FROM - BAR_RADIUS - 1 <= radius <= BAR_TO + BAR_RADIUS + 1:
                for hour, ax, ay, bx, by in bars:
                    coverage = BAR_RADIUS + 0.5 - segment_distance(px, py, ax, ay, bx, by)
                    if coverage > best[1]:
                        best = (hour, min(1.0, coverage))
            row.append(best)
        pixels.append(row)
    return pixels


def blend(colour, coverage):
    return tuple(round(w + (c - w) * coverage) for w, c in zip(WHITE, colour))


def palette():
    colours = [WHITE]
    colours += [blend(BLUE, i / BLUE_SHADES) for i in range(1, BLUE_SHADES + 1)]
    grey_shades = 255 - BLUE_SHADES
    colours += [blend(GREY, i / grey_shades) for i in range(1, grey_shades + 1)]
    return colours


def picture(coverage, pale_hours):
    grey_shades = 255 - BLUE_SHADES
    rows = []
    for row in coverage:
        indices = bytearray()
        for hour, c in row:
            if c <= 0:
                indices.append(0)
            elif hour in pale_hours:
                indices.append(BLUE_SHADES + max(1, round(c * grey_shades)))
            else:
                indices.append(max(1, round(c * BLUE_SHADES)))
        rows.append(bytes(indices))
    return rows


def write_bmp8(path, rows, colours):
    width, height = len(rows[0]), len(rows)
    stride = (width + 3) & ~3
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    data = b"".join(row + b"\0" * (stride - width) for row in reversed(rows))
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(data), 3780, 3780, len(colours), 0)
    with open(path, "wb") as out:
        out.write(header + info + table + data)


# ---------------------------------------------------------------- icon

def rounded_box_distance(px, py, left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    qx = abs(px - cx) - ((right - left) / 2 - radius)
    qy = abs(py - cy) - ((bottom - top) / 2 - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def card_icon(size):
    """RGBA rows of the card, drawn on a 32-unit design scaled to `size`."""
    scale = size / 32.0
    card = (1.5, 6.0, 30.5, 26.0, 3.0)
    stripe = (10.0, 13.5)  # top and bottom of the band across the card
    chip = (5.5, 16.0, 11.5, 21.0, 1.2)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = (x + 0.5) / scale, (y + 0.5) / scale

            def cover(distance):
                return max(0.0, min(1.0, 0.5 - distance * scale))

            on_card = cover(rounded_box_distance(px, py, *card))
            colour, alpha = BLUE, on_card
            on_stripe = min(on_card, cover(max(stripe[0] - py, py - stripe[1])))
            colour = tuple(c + (s - c) * on_stripe for c, s in zip(colour, (20, 36, 70)))
            on_chip = min(on_card, cover(rounded_box_distance(px, py, *chip)))
            colour = tuple(c + (g - c) * on_chip for c, g in zip(colour, (232, 184, 48)))
            row.append((round(colour[0]), round(colour[1]), round(colour[2]), round(alpha * 255)))
        rows.append(row)
    return rows


def icon_dib(rows):
    size = len(rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_stride * size)  # the alpha channel decides
    return info + pixels + mask


def icon_png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_ico(path, sizes):
    images = [(size, icon_png(card_icon(size)) if size >= 256 else icon_dib(card_icon(size))) for size in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(header + entries + b"".join(data for _, data in images))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    coverage = ring_coverage()
    colours = palette()
    for n in range(13):
        pale = set() if n == 0 else {n, n % 12 + 1}
        write_bmp8(os.path.join(folder, "compteur%d.bmp" % n), picture(coverage, pale), colours)
    write_ico(os.path.join(folder, "paiement.ico"), [16, 20, 24, 32, 40, 48, 64, 256])


if __name__ == "__main__":
    main()
