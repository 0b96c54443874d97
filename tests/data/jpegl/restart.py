#!/usr/bin/env python3
"""A small lossless JPEG (SOF3) coder of one grey PGM with a restart interval, for the decoder's
restart fixture: python3 restart.py IN.pgm OUT.jpl PREDICTOR INTERVAL. One Huffman table of 5-bit
codes for the 17 difference categories. Its output is checked by DCMTK's decoder in
make_fixtures.sh; DCMTK's coder sets no restart interval."""
import sys

def read_pgm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    assert fields[0] == b"P5"
    w, h, top = int(fields[1]), int(fields[2]), int(fields[3])
    size = 2 if top > 255 else 1
    pix = [int.from_bytes(data[at + i * size:at + (i + 1) * size], "big") for i in range(w * h)]
    return w, h, top.bit_length(), pix

def main():
    src, dst, predictor, interval = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    w, h, bits, pix = read_pgm(src)
    out = bytearray(b"\xff\xd8")
    out += bytes([0xFF, 0xC3, 0, 11, bits, h >> 8, h & 255, w >> 8, w & 255, 1, 1, 0x11, 0])
    out += bytes([0xFF, 0xC4, 0, 2 + 17 + 17, 0x00]) + bytes([0, 0, 0, 0, 17] + [0] * 11) + bytes(range(17))
    out += bytes([0xFF, 0xDD, 0, 4, interval >> 8, interval & 255])
    out += bytes([0xFF, 0xDA, 0, 8, 1, 1, 0x00, predictor, 0, 0])
    acc, nacc = 0, 0
    coded = bytearray()
    def put(value, n):
        nonlocal acc, nacc
        acc, nacc = (acc << n) | value, nacc + n
        while nacc >= 8:
            byte = (acc >> (nacc - 8)) & 255
            nacc -= 8
            coded.append(byte)
            if byte == 0xFF:
                coded.append(0)
    def flush():
        if nacc % 8:
            put((1 << (8 - nacc % 8)) - 1, 8 - nacc % 8)
    restarts, restart_row, restart_col = 0, 0, 0
    for y in range(h):
        for x in range(w):
            mcu = y * w + x
            if interval and mcu and mcu % interval == 0:
                flush()
                coded += bytes([0xFF, 0xD0 + restarts % 8])
                restarts += 1
                restart_row, restart_col = y, x
            first_line = y == restart_row
            ra = pix[mcu - 1] if x else 0
            rb = pix[mcu - w] if y else 0
            rc = pix[mcu - w - 1] if x and y else 0
            if first_line and x == restart_col:
                px = 1 << (bits - 1)
            elif first_line:
                px = ra
            elif x == 0:
                px = rb
            else:
                px = [None, ra, rb, rc, ra + rb - rc, ra + ((rb - rc) >> 1), rb + ((ra - rc) >> 1),
                      (ra + rb) >> 1][predictor]
            diff = (pix[mcu] - px) % 65536
            if diff >= 32768:
                diff -= 65536
            ssss = 16 if diff == -32768 else abs(diff).bit_length()
            put(ssss, 5)
            if 0 < ssss < 16:
                put(diff if diff > 0 else diff + (1 << ssss) - 1, ssss)
    flush()
    out += coded + b"\xff\xd9"
    open(dst, "wb").write(out)

main()
