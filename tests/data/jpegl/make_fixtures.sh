#!/bin/sh
# Writes the lossless JPEG (SOF3) streams the decoder tests compare with their source pictures.
# The sources are PGM/PPM files (16-bit samples big-endian, as netpbm has them) written by the
# Python loop below; each stream is made by DCMTK 3.6.7 (dump2dcm wraps the raw samples in a DICOM
# file, dcmcjpeg codes it losslessly, dcmdump +W takes the JPEG fragment out). Needs dcmtk, python3.
# The restart-interval stream is not from DCMTK (dcmcjpeg sets no restart interval): it is
# restart.py's, checked by DCMTK's decoder below. Usage: ./make_fixtures.sh [DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# name width height bits components
python3 - <<'PY'
import struct
def sample(x, y, c, bits):
    top = (1 << bits) - 1
    v = (x * 37 + y * 101 + c * 59 + (x * y * 13) % 29) * (top // 255 if bits > 8 else 1)
    v += (x * 7919 + y * 104729) % (1 + top // 64)  # fine detail in the low bits
    return v % (top + 1) if bits > 8 else (x * 37 + y * 11 + c * 90 + (x * y) % 17) % 256
for name, w, h, bits, comps in [("grey8", 37, 23, 8, 1), ("grey12", 41, 29, 12, 1),
                                 ("grey16", 33, 21, 16, 1), ("rgb8", 29, 19, 8, 3)]:
    big = bits > 8
    pix = []
    for y in range(h):
        for x in range(w):
            for c in range(comps):
                pix.append(sample(x, y, c, bits))
    magic = b"P6" if comps == 3 else b"P5"
    with open(name + ".pnm", "wb") as f:
        f.write(magic + b"\n%d %d\n%d\n" % (w, h, (1 << bits) - 1))
        f.write(b"".join(struct.pack(">H" if big else "B", v) for v in pix))
    with open(name + ".raw", "wb") as f:  # little-endian words for dump2dcm
        f.write(b"".join(struct.pack("<H" if big else "B", v) for v in pix))
    photometric = "RGB" if comps == 3 else "MONOCHROME2"
    vr = "OW" if big else "OB"
    alloc = 16 if big else 8
    with open(name + ".dump", "w") as f:
        f.write(f"""(0008,0016) UI =SecondaryCaptureImageStorage
(0008,0018) UI [1.2.3.4.5.{w}.{h}.{bits}.{comps}]
(0028,0002) US {comps}
(0028,0004) CS [{photometric}]
(0028,0006) US 0
(0028,0010) US {h}
(0028,0011) US {w}
(0028,0100) US {alloc}
(0028,0101) US {bits}
(0028,0102) US {bits - 1}
(0028,0103) US 0
(7fe0,0010) {vr} ={name}.raw
""")
PY

stream() {  # source options... -> the JPEG fragment
    src=$1; name=$2; shift 2
    dump2dcm -q "$src.dump" "$src.dcm"
    dcmcjpeg -q "$@" "$src.dcm" "$name.dcm"
    rm -rf frag && mkdir frag
    dcmdump +W frag "$name.dcm" > /dev/null
    # the first item is the (empty) offset table, the second the frame
    cp "$(ls frag/* | sort | sed -n 2p)" "$out/$name.jpl"
}
stream grey8 grey8-sv1 +el +sv 1
stream grey8 grey8-sv4 +el +sv 4
stream grey8 grey8-sv7-pt2 +el +sv 7 +pt 2
stream grey12 grey12-sv5 +el +sv 5 +pl +bt
stream grey12 grey12-sv2 +el +sv 2 +pl +bt
stream grey16 grey16-sv6 +el +sv 6
stream grey16 grey16-sv3 +el +sv 3
stream rgb8 rgb8-sv1 +el +sv 1
stream rgb8 rgb8-sv7 +el +sv 7
for src in grey8 grey12 grey16 rgb8; do cp "$src.pnm" "$out/$src.pnm"; done

# Restart interval: three rows per interval (DCMTK's decoder takes whole rows only), predictor 4.
# DCMTK decodes the stream, put in place of the fragment of a file of its own, to the source.
python3 "$here/restart.py" grey12.pnm "$out/grey12-sv4-restart.jpl" 4 123
rm -rf frag && mkdir frag
dcmdump +W frag grey12-sv5.dcm | grep -v '(0008,2111)' \
    | sed "s|=frag/grey12-sv5.dcm.1.raw|=$out/grey12-sv4-restart.jpl|; s|selection value 5|selection value 4|" > wrapped.dump
grep -q "=$out/grey12-sv4-restart.jpl" wrapped.dump
dump2dcm -q wrapped.dump wrapped.dcm
dcmdjpeg wrapped.dcm unwrapped.dcm
rm -rf frag && mkdir frag
dcmdump +W frag unwrapped.dcm > /dev/null
cmp frag/unwrapped.dcm.0.raw grey12.raw || { echo "DCMTK decodes the restart stream differently" >&2; exit 1; }
