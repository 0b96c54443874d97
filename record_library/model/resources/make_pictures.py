#!/usr/bin/env python3
"""Writes the four viewer cursors (32 x 32, two colours, 326 bytes) and the two arrow bitmaps
(16 x 6, 4 bits per pixel, 166 bytes) that the library registers as named resources.
Run from this folder; the output is committed."""
import struct

def cursor(rows, hot_x, hot_y):
    # rows: 32 strings of 32 chars: '#' black, '.' white, ' ' transparent.
    xor_rows, and_rows = [], []
    for row in reversed(rows):  # bottom-up
        xor_bits = and_bits = 0
        for ch in row:
            xor_bits = (xor_bits << 1) | (1 if ch == '.' else 0)
            and_bits = (and_bits << 1) | (1 if ch == ' ' else 0)
        xor_rows.append(xor_bits.to_bytes(4, 'big'))
        and_rows.append(and_bits.to_bytes(4, 'big'))
    image = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 1, 0, 256, 0, 0, 2, 0)
    image += bytes([0, 0, 0, 0, 255, 255, 255, 0]) + b''.join(xor_rows) + b''.join(and_rows)
    header = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 2, 0, hot_x, hot_y, len(image), 6 + 16)
    data = header + entry + image
    assert len(data) == 326
    return data

def canvas():
    return [[' '] * 32 for _ in range(32)]

def outline_fill(grid, inside):
    # '.' for inside cells, '#' for cells next to them that are outside.
    for y in range(32):
        for x in range(32):
            if inside(x, y):
                grid[y][x] = '.'
    for y in range(32):
        for x in range(32):
            if grid[y][x] == ' ' and any(0 <= x + dx < 32 and 0 <= y + dy < 32 and grid[y + dy][x + dx] == '.'
                                         for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                grid[y][x] = '#'
    return grid

def hand(open_hand):
    def inside(x, y):
        palm = 10 <= x <= 22 and 14 <= y <= 25
        if open_hand:
            fingers = any(fx <= x <= fx + 1 and 5 <= y <= 14 for fx in (10, 13, 16, 19))
            thumb = 6 <= x <= 9 and 15 <= y <= 19
        else:
            fingers = any(fx <= x <= fx + 1 and 11 <= y <= 14 for fx in (10, 13, 16, 19))
            thumb = 8 <= x <= 9 and 16 <= y <= 19
        return palm or fingers or thumb
    return [''.join(r) for r in outline_fill(canvas(), inside)]

def magnifier(plus):
    def inside(x, y):
        r2 = (x - 14) ** 2 + (y - 14) ** 2
        ring = 30 <= r2 <= 64 or 64 < r2 <= 81
        handle = 19 <= x <= 28 and abs((x - 20) - (y - 20)) <= 1 and y >= 20
        return ring or handle
    grid = outline_fill(canvas(), inside)
    for x in range(9, 20):
        grid[14][x] = '#'
    if plus:
        for y in range(9, 20):
            grid[y][14] = '#'
    return [''.join(r) for r in grid]

def arrow_bitmap(down):
    # 16 x 6, 4 bits per pixel, 16-colour palette; a dark triangle on the button face colour.
    palette = [(0, 0, 0), (240, 240, 240)] + [(0, 0, 0)] * 14
    rows = []
    for y in range(6):
        level = y if down else 5 - y  # widest row first for the down arrow
        half = 5 - level
        row = [1] * 16
        for x in range(8 - half - 1, 8 + half + 1):
            if 0 <= x < 16 and half >= 0:
                row[x] = 0
        rows.append(row)
    pixels = b''
    for row in reversed(rows):
        pixels += bytes((row[i] << 4) | row[i + 1] for i in range(0, 16, 2))
    info = struct.pack('<IiiHHIIiiII', 40, 16, 6, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    pal = b''.join(bytes([b, g, r, 0]) for (r, g, b) in palette)
    offset = 14 + 40 + len(pal)
    data = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset) + info + pal + pixels
    assert len(data) == 166
    return data

files = {
    'HAND_GRABBER.cur': cursor(hand(True), 16, 16),
    'HAND_GRABBER_FIST.cur': cursor(hand(False), 16, 16),
    'ZOOM_IN.cur': cursor(magnifier(True), 14, 14),
    'ZOOM_OUT.cur': cursor(magnifier(False), 14, 14),
    'MORE_SETTINGS_ARROW_DOWN.bmp': arrow_bitmap(True),
    'MORE_SETTINGS_ARROW_UP.bmp': arrow_bitmap(False),
}
for name, data in files.items():
    with open(name, 'wb') as f:
        f.write(data)
