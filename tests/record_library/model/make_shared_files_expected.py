#!/usr/bin/env python3
"""Writes shared_files_expected.h: the values read off the shared transaction files without the
parser under test. Tags are split by hand, binary headers unpacked big-endian.

    tests/record_library/model/make_shared_files_expected.py ../shared/testdata/ansi \
        > tests/record_library/model/shared_files_expected.h

Run with --check to compare against the committed header instead (exit status 1 on a difference).
"""
import os
import sys

FS, GS, RS, US = 0x1C, 0x1D, 0x1E, 0x1F

HEADER = """\
// Values read off the shared files with an independent script (tags split by hand, binary headers
// unpacked big-endian), not by the parser under test. Offsets are byte offsets into each file.
// Made by make_shared_files_expected.py beside it.
#pragma once
#include <QByteArray>
#include <cstdint>
#include <vector>
namespace record_library::testing {
struct ExpectedField { int number; QByteArray value; std::int64_t value_start; std::int64_t value_end; };
struct ExpectedRecord { int type; QByteArray idc; std::int64_t start; std::int64_t len; std::int64_t image_start; std::int64_t image_length; std::vector<ExpectedField> fields; };
struct ExpectedFile { const char* name; std::int64_t size; std::int64_t type1_len; std::vector<ExpectedField> type1_fields; std::vector<ExpectedRecord> records; };
// value_start/value_end are -1 where the layout has no per-field positions (binary headers).
inline const std::vector<ExpectedFile>& expectedFiles() {
static const std::vector<ExpectedFile> files = {
"""

FOOTER = """\
};
return files;
}
}  // namespace record_library::testing
"""


def big_endian(data):
    value = 0
    for byte in data:
        value = value * 256 + byte
    return value


def decimal_bytes(data):
    # Bytes written one after another as decimal numbers, as the headers show them.
    return "".join(str(byte) for byte in data).encode()


# Binary header layouts: (field number, width in bytes, how the value reads).
WHOLE = "number"
FINGERS = "fingers"
DIGITS = "digits"
LAYOUT_18 = [(1, 4, WHOLE), (2, 1, WHOLE), (3, 1, WHOLE), (4, 6, FINGERS), (5, 1, WHOLE), (6, 2, WHOLE),
             (7, 2, WHOLE), (8, 1, WHOLE)]
LAYOUT_33 = [(1, 4, WHOLE), (2, 1, WHOLE), (3, 1, WHOLE), (4, 1, WHOLE), (5, 10, DIGITS), (6, 11, DIGITS),
             (7, 2, WHOLE), (8, 2, WHOLE), (9, 1, WHOLE)]
LAYOUT_12 = [(1, 4, WHOLE), (2, 1, WHOLE), (3, 1, WHOLE), (4, 1, WHOLE), (5, 1, WHOLE), (6, 2, WHOLE),
             (7, 2, WHOLE)]
BINARY_LAYOUTS = {3: LAYOUT_18, 4: LAYOUT_18, 5: LAYOUT_18, 6: LAYOUT_18, 7: LAYOUT_33, 8: LAYOUT_12}


def tagged_fields(data, start, end):
    """Fields of the tagged record data[start:end] (end: one past its FS): a list of
    (number, value, value_start, value_end), and the image field's start or -1."""
    fields = []
    pos = start
    while pos < end:
        colon = data.index(b":", pos, end)
        number = int(data[pos:colon].split(b".")[1])
        value_start = colon + 1
        if number == 999:
            return sorted(fields, key=lambda field: field[0]), value_start
        separator = value_start
        while data[separator] not in (GS, FS):
            separator += 1
        fields.append((number, data[value_start:separator], value_start, separator + 1))
        pos = separator + 1
    # Listed in field-number order, whatever order the file has them in.
    return sorted(fields, key=lambda field: field[0]), -1


def binary_fields(data, start, layout):
    fields = []
    pos = start
    for number, width, kind in layout:
        raw = data[pos:pos + width]
        if kind == WHOLE:
            value = str(big_endian(raw)).encode()
        elif kind == FINGERS:
            value = b",".join(str(byte).encode() for byte in raw)
        else:
            value = decimal_bytes(raw)
        fields.append((number, value, -1, -1))
        pos += width
    return fields, pos - start


def record_types(type1_fields):
    # CNT (1.003): the first subfield counts, each later one is "type US IDC".
    cnt = next(value for number, value, _, _ in type1_fields if number == 3)
    return [int(subfield.split(bytes([US]))[0]) for subfield in cnt.split(bytes([RS]))[1:]]


def read_file(path):
    data = open(path, "rb").read()
    first_end = data.index(bytes([FS])) + 1
    type1_fields, _ = tagged_fields(data, 0, first_end)
    type1_len = int(type1_fields[0][1])
    records = []
    pos = type1_len
    for record_type in record_types(type1_fields):
        if record_type in BINARY_LAYOUTS:
            length = big_endian(data[pos:pos + 4])
            fields, header = binary_fields(data, pos, BINARY_LAYOUTS[record_type])
            idc = fields[1][1]
            image_start, image_length = pos + header, length - header
        else:
            colon = data.index(b":", pos)
            separator = colon + 1
            while data[separator] not in (GS, FS):
                separator += 1
            length = int(data[colon + 1:separator])
            fields, image_start = tagged_fields(data, pos, pos + length)
            idc = next(value for number, value, _, _ in fields if number == 2)
            image_length = pos + length - 1 - image_start if image_start >= 0 else 0
        records.append((record_type, idc, pos, length, image_start, image_length, fields))
        pos += length
    return len(data), type1_len, type1_fields, records


def c_string(value):
    out = []
    for byte in value:
        if byte < 0x20 or byte >= 0x7F:
            out.append("\\%03o" % byte)
        elif byte in (ord('"'), ord("\\")):
            out.append("\\" + chr(byte))
        else:
            out.append(chr(byte))
    return "".join(out)


def field_line(indent, field):
    number, value, value_start, value_end = field
    return '%s{%d, QByteArray("%s"), %d, %d},\n' % (indent, number, c_string(value), value_start, value_end)


def header_text(folder):
    text = [HEADER]
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".an2"):
            continue
        size, type1_len, type1_fields, records = read_file(os.path.join(folder, name))
        text.append('  {"%s", %d, %d, {\n' % (name, size, type1_len))
        text.extend(field_line("    ", field) for field in type1_fields)
        text.append("  }, {\n")
        for record_type, idc, start, length, image_start, image_length, fields in records:
            text.append('    {%d, QByteArray("%s"), %d, %d, %d, %d, {\n'
                        % (record_type, c_string(idc), start, length, image_start, image_length))
            text.extend(field_line("      ", field) for field in fields)
            text.append("    }},\n")
        text.append("  }},\n")
    text.append(FOOTER)
    return "".join(text)


def main():
    args = [arg for arg in sys.argv[1:] if arg != "--check"]
    if len(args) != 1:
        sys.exit("usage: make_shared_files_expected.py [--check] <folder of the shared .an2 files>")
    text = header_text(args[0])
    if "--check" not in sys.argv:
        sys.stdout.write(text)
        return
    committed = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shared_files_expected.h")
    if open(committed).read() != text:
        sys.exit("shared_files_expected.h differs from what the shared files give")
    print("shared_files_expected.h matches the shared files")


if __name__ == "__main__":
    main()
