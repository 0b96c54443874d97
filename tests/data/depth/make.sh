#!/bin/sh
# Writes the depth fixtures: one small picture (8 x 6) per kind of file the viewer opens through
# the toolkit's readers, as ImageMagick 6 and netpbm write them. The name says what the file
# stores; README.md gives each file's own depth as `file` and `identify` report it.
set -eu
cd "$(dirname "$0")"
colour='-size 8x6 gradient:red-blue'
grey='-size 8x6 gradient:black-white -colorspace Gray'
mono='-size 8x6 pattern:checkerboard -monochrome'
half='-alpha set -channel A -evaluate set 50% +channel'

# PNG: truecolour, truecolour and alpha, grey, 1-bit grey, grey and alpha, palettes of colours and of greys.
convert $colour PNG24:rgb.png
convert $colour $half PNG32:rgba.png
convert $grey -define png:color-type=0 -depth 8 grey.png
convert $mono -define png:color-type=0 -define png:bit-depth=1 mono.png
convert $grey $half -define png:color-type=4 grey-alpha.png
convert $colour -colors 16 PNG8:palette.png
convert $grey -colors 6 PNG8:grey-palette.png
convert $colour -depth 16 PNG48:rgb16.png
# BMP: 24 bits, 32 bits with alpha, 4-bit palette, 1 bit.
convert $colour BMP3:rgb.bmp
convert $colour $half -define bmp:format=bmp4 rgba.bmp
convert $colour -colors 16 -type Palette BMP3:palette.bmp
convert $mono -type bilevel BMP3:mono.bmp
# TIFF: RGB, RGB and alpha, grey, 1 bit in Group 4.
convert $colour -depth 8 rgb.tif
convert $colour $half -depth 8 rgba.tif
convert $grey -depth 8 grey.tif
convert $mono -compress Group4 mono.tif
# JPEG: colour and grey.
convert $colour rgb.jpg
convert $grey grey.jpg
# ICO: 32 bits with alpha.
convert $colour $half rgba.ico
# PNM under the one name the toolkit reads: raw PBM, PGM and PPM from netpbm.
convert $mono pbm:- | pnmtopnm -plain | pnmtopnm > mono.pnm
convert $grey pgm:- | pnmdepth 255 > grey.pnm
convert $colour ppm:- | pnmdepth 255 > rgb.pnm
