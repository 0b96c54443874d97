#!/usr/bin/env python3
"""Draws the two hand pictures of the fingerprint pages' hands views.

Each is a 300 x 373 8-bit grey PNG: a dark grey silhouette of a hand seen from the back, fingers
up, with light fingernails, on a light background. The left hand has its thumb on the right; the
right hand is its mirror image. The fingertips lie under the finger slots of the hands view (the
slots of the rolled prints over the tips, those of the plain prints lower, over the palm).

Run from the repository root; it rewrites main_window/resources/left_hand.png and right_hand.png:
    python3 scripts/make_hand_pictures.py
Only the standard library is used, so the pictures can be made again anywhere.
"""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 300, 373
BACKGROUND, SKIN, NAIL = 240, 96, 228
SUPERSAMPLE = 3  # samples per pixel side, for smooth edges

# Left hand, in picture pixels. Fingers are tapered capsules from a base in the palm to the tip:
# (base x, base y, tip x, tip y, base radius, tip radius).
FINGERS = [
    (58, 222, 26, 130, 18, 14),    # little
    (98, 190, 62, 46, 20, 16),     # ring
    (142, 180, 142, 22, 21, 17),   # middle
    (186, 190, 226, 46, 20, 16),   # index
]
THUMB = [(200, 300, 250, 222, 27, 23), (250, 222, 276, 152, 23, 19)]
PALM_CENTRE, PALM_RADII = (140, 262), (102, 96)
WRIST = (62, 262, 218, HEIGHT)  # left, top, right, bottom


def capsule_distance(px, py, segment):
    """How far inside (negative) or outside (positive) the tapered capsule the point lies."""
    bx, by, tx, ty, rb, rt = segment
    dx, dy = tx - bx, ty - by
    length2 = dx * dx + dy * dy
    t = max(0.0, min(1.0, ((px - bx) * dx + (py - by) * dy) / length2))
    cx, cy = bx + t * dx, by + t * dy
    radius = rb + (rt - rb) * t
    return math.hypot(px - cx, py - cy) - radius


def nail_of(segment):
    """The nail: a short capsule just below the tip, along the finger, narrower than it."""
    bx, by, tx, ty, _, rt = segment
    length = math.hypot(tx - bx, ty - by)
    ux, uy = (tx - bx) / length, (ty - by) / length
    start = (tx - ux * rt * 0.35, ty - uy * rt * 0.35)
    end = (tx - ux * rt * 1.15, ty - uy * rt * 1.15)
    width = rt * 0.62
    return (end[0], end[1], start[0], start[1], width, width)


def in_palm(px, py):
    ex = (px - PALM_CENTRE[0]) / PALM_RADII[0]
    ey = (py - PALM_CENTRE[1]) / PALM_RADII[1]
    if ex * ex + ey * ey <= 1.0:
        return True
    left, top, right, bottom = WRIST
    return left <= px <= right and top <= py <= bottom


def left_hand_grey(px, py):
    fingers = FINGERS + [THUMB[1]]
    for segment in fingers:
        if capsule_distance(px, py, nail_of(segment)) <= 0:
            return NAIL
    for segment in FINGERS + THUMB:
        if capsule_distance(px, py, segment) <= 0:
            return SKIN
    return SKIN if in_palm(px, py) else BACKGROUND


def draw_left_hand():
    rows = []
    step = 1.0 / SUPERSAMPLE
    for y in range(HEIGHT):
        row = bytearray(WIDTH)
        for x in range(WIDTH):
            total = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    total += left_hand_grey(x + (sx + 0.5) * step, y + (sy + 0.5) * step)
            row[x] = int(round(total / (SUPERSAMPLE * SUPERSAMPLE)))
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    chunk = kind + data
    return struct.pack(">I", len(data)) + chunk + struct.pack(">I", zlib.crc32(chunk) & 0xFFFFFFFF)


def write_grey_png(path, rows):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 0, 0, 0, 0)  # 8-bit grey, no interlace
    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", header))
        out.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(png_chunk(b"IEND", b""))


def main():
    folder = os.path.join("main_window", "resources")
    os.makedirs(folder, exist_ok=True)
    left = draw_left_hand()
    right = [bytes(reversed(row)) for row in left]
    write_grey_png(os.path.join(folder, "left_hand.png"), left)
    write_grey_png(os.path.join(folder, "right_hand.png"), right)


if __name__ == "__main__":
    main()
