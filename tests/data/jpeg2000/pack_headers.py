#!/usr/bin/env python3
"""Rewrites the packets of a JP2 file made with -SOP -EPH.

ppt: each tile-part's headers (with their EPH markers) go into PPT segments of its own header.
ppm: all headers go into PPM segments of the main header, without their EPH markers (the COD
segment then no longer announces EPH).
ppm-interleaved: as ppm, with the tile-parts of the tiles taken in turn (each tile's first, then
each one's second, ...) and their packed headers in that order.
empty-last: the last packet of the stream loses its code-blocks: its header becomes the one byte
of an empty packet, and its body goes.
An optional fourth argument, a byte count, cuts that many bytes from the end of each tile-part's
data (negative: adds that many zero bytes after it); a count after "body" cuts that many from the
end of each packet's body instead, where it has them, but the tile-part's last.
Each packet is SOP, header up to EPH, body up to the next SOP: neither marker can occur inside.
"""
import struct
import sys


def boxes(data):
    pos = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield pos, length if length else len(data) - pos, kind
        pos += length if length else len(data) - pos


def segments(kind, payload, index_bytes=1):
    out, index, chunk = b"", 0, 65535 - 2 - index_bytes
    for start in range(0, len(payload), chunk):
        part = payload[start:start + chunk]
        out += kind + struct.pack(">HB", 2 + index_bytes + len(part), index) + part
        index += 1
    return out, index


def split_packets(body, body_cut=0):
    headers, bodies = b"", b""
    starts = [i for i in range(len(body) - 1) if body[i] == 0xFF and body[i + 1] == 0x91]
    assert starts and starts[0] == 0, "every packet must start with SOP"
    for n, start in enumerate(starts):
        end = starts[n + 1] if n + 1 < len(starts) else len(body)
        packet = body[start:end]
        eph = packet.index(b"\xff\x92", 6)
        headers += packet[6:eph + 2]
        data = packet[eph + 2:]
        last = n + 1 == len(starts)
        bodies += packet[:6] + (data[:len(data) - body_cut] if len(data) >= body_cut and not last else data)
    return headers, bodies


def empty_last(body, last):
    if not last:
        return body
    start = body.rindex(b"\xff\x91")
    return body[:start + 6] + b"\x00\xff\x92"


def repack(stream, mode, cut, body_cut):
    pos = 2
    while stream[pos:pos + 2] != b"\xff\x90":
        pos += 2 + struct.unpack(">H", stream[pos + 2:pos + 4])[0]
    main = bytearray(stream[:pos])
    tile_parts, ppm, ppt_index = [], [], {}
    while stream[pos:pos + 2] == b"\xff\x90":
        tile, psot = struct.unpack(">HI", stream[pos + 4:pos + 10])
        end = pos + psot if psot else len(stream) - 2
        header_end = stream.index(b"\xff\x93", pos)
        markers = stream[pos + 12:header_end]
        if mode == "empty-last":
            part = markers + b"\xff\x93" + empty_last(stream[header_end + 2:end], stream[end:end + 2] != b"\xff\x90")
            tile_parts.append(stream[pos:pos + 6] + struct.pack(">I", 12 + len(part)) + stream[pos + 10:pos + 12] + part)
            ppm.append(b"")
            pos = end
            continue
        headers, bodies = split_packets(stream[header_end + 2:end], body_cut)
        bodies = bodies[:len(bodies) - cut] if cut >= 0 else bodies + bytes(-cut)
        if mode == "ppt":
            packed, count = segments(b"\xff\x61", headers, 1)
            index = ppt_index.get(tile, 0)
            # renumber Zppt across the tile's parts
            fixed, at = bytearray(packed), 0
            while at < len(fixed):
                fixed[at + 4] = index
                index += 1
                at += 2 + struct.unpack(">H", fixed[at + 2:at + 4])[0]
            ppt_index[tile] = index
            markers += bytes(fixed)
        else:
            headers = headers.replace(b"\xff\x92", b"")
            ppm.append(struct.pack(">I", len(headers)) + headers)
        part = markers + b"\xff\x93" + bodies
        tile_parts.append(stream[pos:pos + 6] + struct.pack(">I", 12 + len(part)) + stream[pos + 10:pos + 12] + part)
        pos = end
    if mode == "ppm-interleaved":
        # each tile's parts follow one another: take them in turn
        tiles = {}
        for n, part in enumerate(tile_parts):
            tiles.setdefault(struct.unpack(">H", part[4:6])[0], []).append(n)
        turns = [n for k in range(max(map(len, tiles.values()))) for parts in tiles.values() if k < len(parts)
                 for n in [parts[k]]]
        tile_parts, ppm = [tile_parts[n] for n in turns], [ppm[n] for n in turns]
    if mode.startswith("ppm"):
        cod = main.index(b"\xff\x52")
        main[cod + 4] &= ~0x04
        main += segments(b"\xff\x60", b"".join(ppm), 1)[0]
    return bytes(main) + b"".join(tile_parts) + stream[pos:]


def rewrite(source, target, change):
    """Writes the JP2 file source to target with its code stream changed."""
    data = open(source, "rb").read()
    out = b""
    for pos, length, kind in boxes(data):
        if kind == b"jp2c":
            stream = change(data[pos + 8:pos + length])
            out += struct.pack(">I4s", 8 + len(stream), kind) + stream
        else:
            out += data[pos:pos + length]
    open(target, "wb").write(out)


def main():
    mode, source, target = sys.argv[1:4]
    cut = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[4] != "body" else 0
    body_cut = int(sys.argv[5]) if len(sys.argv) > 5 and sys.argv[4] == "body" else 0
    rewrite(source, target, lambda stream: repack(stream, mode, cut, body_cut))


if __name__ == "__main__":
    main()
