#!/bin/sh
# Writes every cross-check file from the pattern pictures beside this script (colour.ppm,
# palette2/8/16/200.ppm, grey.pgm) with ImageMagick and netpbm, into the folder given (default:
# this folder). Output names are <source>--<how>.<ext>; the tests read each one and compare it
# with its source picture. Needs convert (ImageMagick 6), netpbm and python3.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
cd "$here"
im() { convert "$@"; }

# TGA: both origins, plain and run-length, 32 bits, colour-mapped and grey. ImageMagick 6 stores
# its rows top first whatever origin it declares, so it writes only the top-left ones here; the
# bottom-left ones come from netpbm.
im colour.ppm -orient TopLeft -compress None "$out/colour--im-top.tga"
im colour.ppm -orient TopLeft -compress RLE "$out/colour--im-top-rle.tga"
im colour.ppm -orient TopLeft -alpha opaque "$out/colour--im-top-alpha.tga"
im colour.ppm -orient TopLeft -alpha opaque -compress RLE "$out/colour--im-top-alpha-rle.tga"
ppmtotga -rgb -norle colour.ppm > "$out/colour--ppmtotga-rgb.tga" 2>/dev/null
ppmtotga -rgb colour.ppm > "$out/colour--ppmtotga-rgb-rle.tga" 2>/dev/null
ppmtotga -cmap palette200.ppm > "$out/palette200--ppmtotga-cmap-rle.tga" 2>/dev/null
ppmtotga -cmap -norle palette200.ppm > "$out/palette200--ppmtotga-cmap.tga" 2>/dev/null
ppmtotga -mono grey.pgm > "$out/grey--ppmtotga-mono-rle.tga" 2>/dev/null
ppmtotga -mono -norle grey.pgm > "$out/grey--ppmtotga-mono.tga" 2>/dev/null

# SGI: verbatim and run-length, 3 channels and 1.
pnmtosgi -verbatim colour.ppm > "$out/colour--pnmtosgi-verbatim.rgb"
pnmtosgi -rle colour.ppm > "$out/colour--pnmtosgi-rle.rgb"
pnmtosgi -verbatim grey.pgm > "$out/grey--pnmtosgi-verbatim.rgb"
pnmtosgi -rle grey.pgm > "$out/grey--pnmtosgi-rle.rgb"
im colour.ppm -compress None "sgi:$out/colour--im-plain.rgb"
im colour.ppm -compress RLE "sgi:$out/colour--im-rle.rgb"

# PCX: 1 bit, 3 and 4 one-bit planes, 4 bits packed, 8 bits with the end palette, 24 bits in 3 planes.
ppmtopcx palette2.ppm > "$out/palette2--ppmtopcx.pcx" 2>/dev/null
ppmtopcx palette8.ppm > "$out/palette8--ppmtopcx-planes.pcx" 2>/dev/null
ppmtopcx palette16.ppm > "$out/palette16--ppmtopcx-planes.pcx" 2>/dev/null
ppmtopcx -packed palette16.ppm > "$out/palette16--ppmtopcx-packed.pcx" 2>/dev/null
ppmtopcx -8bit palette200.ppm > "$out/palette200--ppmtopcx-8bit.pcx" 2>/dev/null
ppmtopcx -24bit colour.ppm > "$out/colour--ppmtopcx-24bit.pcx" 2>/dev/null
im colour.ppm "$out/colour--im.pcx"
im palette200.ppm -type Palette "$out/palette200--im.pcx"

# ILBM: colour-mapped with 1, 3 and 8 planes, and 24-plane deep.
ppmtoilbm palette2.ppm > "$out/palette2--ppmtoilbm.iff" 2>/dev/null
ppmtoilbm palette8.ppm > "$out/palette8--ppmtoilbm.iff" 2>/dev/null
ppmtoilbm -maxplanes 8 palette200.ppm > "$out/palette200--ppmtoilbm.iff" 2>/dev/null
ppmtoilbm colour.ppm > "$out/colour--ppmtoilbm-deep.iff" 2>/dev/null

# PSD: RGB run-length and plain, grey, indexed.
im colour.ppm -compress RLE "$out/colour--im-rle.psd"
im colour.ppm -compress None "$out/colour--im-plain.psd"
im grey.pgm "$out/grey--im.psd"
im palette200.ppm -type Palette "$out/palette200--im.psd"

# GIF: plain and interlaced, 2 and 16 colours, and one whose colour table is the image's own.
im palette200.ppm "$out/palette200--im.gif"
im palette200.ppm -interlace GIF "$out/palette200--im-interlaced.gif"
im palette2.ppm "$out/palette2--im.gif"
im palette16.ppm -interlace GIF "$out/palette16--im-interlaced.gif"
# Moves the global colour table into the image descriptor (local table, no global one).
python3 - "$out/palette200--im.gif" "$out/palette200--im-local-map.gif" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
flags = data[10]
size = 3 << ((flags & 7) + 1)
table = data[13:13 + size]
rest = data[13 + size:]
pos = 0
while rest[pos] == 0x21:  # extensions before the image
    pos += 2
    while rest[pos]:
        pos += rest[pos] + 1
    pos += 1
assert rest[pos] == 0x2C
descriptor = bytearray(rest[pos:pos + 10])
descriptor[9] = (descriptor[9] & 0x78) | 0x80 | (flags & 7)
out = data[:10] + bytes([flags & 0x70, data[11], data[12]]) + rest[:pos] + bytes(descriptor) + table + rest[pos + 10:]
open(sys.argv[2], 'wb').write(out)
PY
