#!/bin/sh
# Makes the JPEG 2000 fixtures with OpenJPEG's encoder and judges each with its decoder against the
# source picture: "lossless" when every pixel comes back (compare -metric AE gives 0).
set -e
cd "$(dirname "$0")"
make() {  # name source options...
    name=$1; source=$2; shift 2
    opj_compress -i "$source" -o "$name.jp2" "$@" >/dev/null
}
make c-lossless colour.ppm -n 3
make c-rate20 colour.ppm -r 20
make c-rate2 colour.ppm -r 2
make c-q40 colour.ppm -q 40
make c-layers-last-lossless colour.ppm -r 20,10,1
make c-layers-lossy colour.ppm -r 40,20,5
make c-mct0 colour.ppm -mct 0
make c-irreversible colour.ppm -I
make g-lossless-res1 grey.pgm -n 1
make g-lossless-res6 grey.pgm -n 6
make g-cblk8x8 grey.pgm -b 8,8 -n 3
make g-cblk8x16-rate10 grey.pgm -b 8,16 -r 10
make c-precincts colour.ppm -c [16,16],[8,8] -n 3
make c-precincts-rate15 colour.ppm -c [16,16],[8,8] -n 3 -r 15
for order in LRCP RLCP RPCL PCRL CPRL; do
    make c-$order colour.ppm -p $order -c [16,16],[8,8] -b 8,8 -n 3 -r 30,1
    make g-$order-rate8 grey.pgm -p $order -c [16,16],[8,8] -b 8,8 -n 3 -r 30,8
done
make c-tiles16 colour.ppm -t 16,16 -n 3
make c-tiles-rate10 colour.ppm -t 32,24 -n 2 -r 10
make g-offsets-tiles grey.pgm -d 3,5 -T 1,2 -t 13,11 -n 2 -p RPCL -c [8,8]
make g-offsets-tiles17 grey.pgm -d 3,5 -T 1,2 -t 17,13 -n 2 -p RPCL -c [8,8]
make c-tileparts-R colour.ppm -t 24,24 -TP R -n 3
make c-tileparts-L-rate6 colour.ppm -t 24,24 -TP L -r 20,6 -n 3
make c-tileparts-C colour.ppm -t 24,24 -TP C -r 30,1 -n 3
make c-sop-eph colour.ppm -SOP -EPH -n 3 -c [16,16]
make g-sop-rate12 grey.pgm -SOP -r 12
make g-eph-rate12 grey.pgm -EPH -r 12 -b 16,16
make g-bypass grey.pgm -M 1 -b 8,8
make g-bypass-rate4 grey.pgm -M 1 -b 8,8 -r 4
make g-restart grey.pgm -M 4
make g-bypass-restart-rate3 grey.pgm -M 5 -r 3
make c-all-modes colour.ppm -M 63 -b 16,16
make g-all-modes-rate5 grey.pgm -M 63 -r 5
make g-reset-vsc-erterm-segmark grey.pgm -M 58 -r 3,1
make c-roi colour.ppm -ROI c=0,U=3 -n 3
make g-roi-rate10 grey.pgm -ROI c=0,U=5 -r 10
make c-guard1 colour.ppm -GuardBits 1
make c-poc colour.ppm -n 3 -r 10,1 -POC T1=0,0,2,2,3,CPRL/T1=2,0,2,3,3,LRCP
make c-poc-layer-cut colour.ppm -n 3 -r 10,1 -POC T1=0,0,1,3,3,CPRL/T1=0,0,2,3,3,LRCP
# A flat picture with ten black points (points.pgm, see README.md) at a low quality target: the
# file holds no code-block at all.
make g-points-q30 points.pgm -q 30
# Packed packet headers: an -SOP -EPH stream with its headers moved into the tile-part headers (PPT)
# or the main header (PPM) by pack_headers.py.
make c-for-ppt colour.ppm -SOP -EPH -t 24,24 -TP R -n 3
make g-for-ppm grey.pgm -SOP -EPH -t 24,24 -r 20,8 -n 2
python3 pack_headers.py ppt c-for-ppt.jp2 c-ppt.jp2
python3 pack_headers.py ppm g-for-ppm.jp2 g-ppm-rate8.jp2
# The same PPT stream with 5 bytes cut from the end of each tile-part, and with 4 zero bytes added.
python3 pack_headers.py ppt c-for-ppt.jp2 c-ppt-cut.jp2 5
python3 pack_headers.py ppt c-for-ppt.jp2 c-ppt-padded.jp2 -4
# A lossless stream whose last packet is made empty: its code-blocks are never included.
make c-for-empty colour.ppm -SOP -EPH -n 3
python3 pack_headers.py empty-last c-for-empty.jp2 c-last-packet-empty.jp2
# SOP announced, the PPT stream's packet bodies each cut by six bytes, the length of an SOP, but the
# last of each tile-part: a walk that passes over a missing SOP lands on the bodies as they were.
python3 pack_headers.py ppt c-for-ppt.jp2 c-sop-ppt-bodies-cut.jp2 body 6
# Headers OpenJPEG's decoder reads otherwise than the standard (edit_headers.py): progression
# changes in the main header and a tile-part's, or in two segments of one header; a component's
# segment before the default; SIZ's depth lowered to 7 bits under exponents for 8.
python3 edit_headers.py poc-both c-poc.jp2 c-poc-main-and-tile.jp2 LRCP
python3 edit_headers.py poc-two c-poc.jp2 c-poc-two-segments.jp2
python3 edit_headers.py qcc-first g-lossless-res1.jp2 g-qcc-before-qcd.jp2
python3 edit_headers.py coc-first g-lossless-res1.jp2 g-coc-before-cod.jp2
python3 edit_headers.py depth7 c-lossless.jp2 c-depth7.jp2
rm c-for-ppt.jp2 g-for-ppm.jp2 c-for-empty.jp2
# Where OpenJPEG's decoder parts from the standard in reading a change of progression or packed
# headers: c-poc.jp2's first change ending at component 0 (256 by the standard); a stream of four
# tiles in four tile-parts each with its headers in PPM segments, its tiles' parts in order and
# taken in turn.
python3 edit_headers.py poc-end0 c-poc.jp2 c-poc-end0.jp2
make c-for-ppm-turns colour.ppm -SOP -EPH -t 24,24 -TP R -n 3
python3 pack_headers.py ppm c-for-ppm-turns.jp2 c-ppm-in-order.jp2
python3 pack_headers.py ppm-interleaved c-for-ppm-turns.jp2 c-ppm-interleaved.jp2
rm c-for-ppm-turns.jp2
