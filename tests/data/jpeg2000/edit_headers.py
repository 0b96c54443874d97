#!/usr/bin/env python3
"""Edits the marker segments of a JP2 file's code stream (its first tile-part's header, or the
main header) into streams OpenJPEG's decoder reads other than the standard does.

depth7: every component's SIZ depth lowered from 8 to 7 bits.
qcc-first: a QCC for component 0 with the QCD's values before the QCD, whose exponents are then
  raised by one: the standard reads component 0 by the QCC.
coc-first: a COC for component 0 with the COD's values before the COD, whose code-block style
  then says vertically causal contexts: the standard reads component 0 by the COC.
poc-both: a POC of one progression, in the given order, to the resolution and component the
  tile-part's first change ends at, in the main header as well as the first tile-part's.
poc-two: the first tile-part's POC moved into the main header as one segment per progression
  change.
poc-end0: the first tile-part's first progression change ends at component 0, which the standard
  reads as 256.
"""
import struct
import sys

from pack_headers import rewrite


def segments(stream, pos):
    """(position, marker, body) of each segment from pos up to SOT or SOD."""
    while True:
        marker = struct.unpack(">H", stream[pos:pos + 2])[0]
        if marker in (0xFF90, 0xFF93):
            return
        length = struct.unpack(">H", stream[pos + 2:pos + 4])[0]
        yield pos, marker, stream[pos + 4:pos + 2 + length]
        pos += 2 + length


def segment(marker, body):
    return struct.pack(">HH", marker, 2 + len(body)) + body


def find(stream, pos, wanted):
    for at, marker, body in segments(stream, pos):
        if marker == wanted:
            return at, body
    raise SystemExit("marker %04X not found" % wanted)


ORDERS = ["LRCP", "RLCP", "RPCL", "PCRL", "CPRL"]


def edit(stream, mode, order):
    s = bytearray(stream)
    if mode == "depth7":
        _, siz = find(s, 2, 0xFF51)
        components = struct.unpack(">H", siz[34:36])[0]
        at = 2 + 4 + 36
        for c in range(components):
            assert s[at + 3 * c] == 7, s[at + 3 * c]
            s[at + 3 * c] = 6
        return bytes(s)
    if mode in ("qcc-first", "coc-first"):
        default, per_component = (0xFF5C, 0xFF5D) if mode == "qcc-first" else (0xFF52, 0xFF53)
        at, body = find(s, 2, default)
        if mode == "qcc-first":
            own = segment(per_component, b"\x00" + body)
            changed = bytes([body[0]]) + bytes(b + 8 for b in body[1:])  # exponents + 1
        else:
            own = segment(per_component, b"\x00" + bytes([body[0] & 1]) + body[5:])
            changed = body[:8] + bytes([body[8] | 0x08]) + body[9:]
        return bytes(s[:at]) + own + segment(default, changed) + bytes(s[at + 4 + len(body):])
    if mode in ("poc-both", "poc-two", "poc-end0"):
        sot = bytes(s).index(b"\xff\x90")
        at, body = find(s, sot + 12, 0xFF5F)
        if mode == "poc-end0":
            s[at + 4 + 5] = 0  # CEpoc of the first change, components counted in one byte
            return bytes(s)
        if mode == "poc-both":
            everything = bytes([0, 0]) + body[2:4] + bytes([body[4], body[5], ORDERS.index(order)])
            return bytes(s[:sot]) + segment(0xFF5F, everything) + bytes(s[sot:])
        entry = len(body) // 2
        split = segment(0xFF5F, body[:entry]) + segment(0xFF5F, body[entry:])
        psot = struct.unpack(">I", s[sot + 6:sot + 10])[0]
        s[sot + 6:sot + 10] = struct.pack(">I", psot - 4 - len(body))
        tile = bytes(s[sot:at]) + bytes(s[at + 4 + len(body):])
        return bytes(s[:sot]) + split + tile
    raise SystemExit("unknown mode " + mode)


def main():
    mode, source, target = sys.argv[1:4]
    order = sys.argv[4] if len(sys.argv) > 4 else "LRCP"
    rewrite(source, target, lambda stream: edit(stream, mode, order))


if __name__ == "__main__":
    main()
