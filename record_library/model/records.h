#pragma once
// Record objects of a parsed transaction file: the Type-1 record and one class per parsed record
// type (T_T2 ... T_T99). The parse fills them (parser.h); the record lists of the library state
// own them (library_state.h). All offsets are byte offsets into the loaded buffer, in 64 bits.
//
// image_data points into the loaded buffer (the bytes are not copied). It is valid until the
// buffer is replaced; every replacement is followed by a parse, whose reset clears it in every
// kept object before the readers set it again.

#include "record_library/model/field_grid.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace record_library {

// Per-field offsets of a tagged record, indexed by field number (0 .. size-1). Entries never set
// read 0. A run of absent fields after the last field written is kept as one value, so a Type-2
// record with 16385 entries costs only the fields it holds.
class FieldOffsets {
public:
    FieldOffsets() = default;
    explicit FieldOffsets(std::int32_t size) : size_(size) {}

    std::int32_t size() const { return size_; }
    std::int64_t operator[](std::int32_t field) const;
    // Ignored outside 0 .. size-1.
    void set(std::int32_t field, std::int64_t offset);
    // All entries 0 again.
    void clear();

private:
    friend void fillAbsentFields(FieldOffsets& starts, FieldOffsets& ends, std::int32_t first, std::int32_t last);
    std::int32_t size_ = 0;
    std::vector<std::int64_t> explicit_;  // entries 0 .. explicit_.size()-1
    std::int64_t tail_value_ = 0;         // value of the entries tail_first_ .. tail_last_
    std::int32_t tail_first_ = 0;
    std::int32_t tail_last_ = -1;
};

// For f from first to last in rising order, a field whose start is 0 takes start = end = the end of
// field f - 1: the place where it would be inserted.
void fillAbsentFields(FieldOffsets& starts, FieldOffsets& ends, std::int32_t first, std::int32_t last);

// --- Type 1 -----------------------------------------------------------------------------------

inline constexpr std::int32_t kType1PositionCount = 1025;  // field numbers 0 .. 1024

struct T_T1 {
    std::int64_t len = 0;
    QByteArray cnt;  // 1.003 exactly as stored, RS and US included
    std::int64_t len_value_start = 0;
    std::int64_t len_value_end = 0;
    std::int64_t cnt_value_start = 0;
    std::int64_t cnt_value_end = 0;
    std::int64_t record_start = 0;
    std::int64_t record_end = 0;
    FieldOffsets field_start{kType1PositionCount};
    FieldOffsets field_end{kType1PositionCount};
    // The values live in column 1 of library().type1_field_grid.
};

// --- Common bases -----------------------------------------------------------------------------

struct Record {
    explicit Record(std::int32_t type) : record_type(type) {}
    virtual ~Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    const std::int32_t record_type;
    std::int64_t len = 0;
    QByteArray idc;  // field 2 (tagged) or header byte 4 (binary) as text; the content field's
                     // when the file ends inside field 2
    FieldGrid field_grid;
    std::int64_t record_start = 0;
    std::int64_t record_end = 0;
};

// Records that carry an image (Types 3 to 8, 10, 13 to 17, 99).
struct ImageRecord : Record {
    using Record::Record;
    const std::uint8_t* image_data = nullptr;  // into the loaded buffer, or null
    std::int64_t image_data_length = 0;
    // Written by record image decoding, kept across refills.
    std::int32_t ppi = 0;
    std::int32_t bit_depth = 0;
    QByteArray wsq_comment;
    QImage bitmap;

    std::span<const std::uint8_t> imageBytes() const
    {
        if (!image_data || image_data_length <= 0)
            return {};
        return {image_data, static_cast<std::size_t>(image_data_length)};
    }
};

// --- Binary records (Types 3 to 8) --------------------------------------------------------------

// Types 3 to 6: 18-byte header.
struct FingerprintImageRecord : ImageRecord {
    using ImageRecord::ImageRecord;
    QByteArray imp, fgp, fgp1, fgp2, fgp3, fgp4, fgp5, fgp6, isr, hll, vll, gca;
};

struct T_T3 : FingerprintImageRecord { T_T3() : FingerprintImageRecord(3) {} };
struct T_T4 : FingerprintImageRecord { T_T4() : FingerprintImageRecord(4) {} };
struct T_T5 : FingerprintImageRecord { T_T5() : FingerprintImageRecord(5) {} };
struct T_T6 : FingerprintImageRecord { T_T6() : FingerprintImageRecord(6) {} };

// Type 7: 33-byte header.
struct T_T7 : ImageRecord {
    T_T7() : ImageRecord(7) {}
    QByteArray imt, imd, pcn, imr, hll, vll, gca;
};

// Type 8: 12-byte header.
struct T_T8 : ImageRecord {
    T_T8() : ImageRecord(8) {}
    QByteArray sig, srt, isr, hll, vll;
};

// --- Tagged records ---------------------------------------------------------------------------

inline constexpr std::int32_t kTaggedPositionCount = 1025;  // field numbers 0 .. 1024
inline constexpr std::int32_t kType2PositionCount = 16385;  // field numbers 0 .. 16384

// Types 10, 13 to 17 and 99.
struct TaggedImageRecord : ImageRecord {
    using ImageRecord::ImageRecord;
    QByteArray hll, vll, slc, hps, vps, cga;  // fields 6 to 11 as text
    std::int64_t len_value_start = 0;
    std::int64_t len_value_end = 0;
    std::int64_t last_value_start = 0;  // value that ended the record (999, or the one before FS)
    std::int64_t last_value_end = 0;    // record_start + LEN
    FieldOffsets field_start{kTaggedPositionCount};
    FieldOffsets field_end{kTaggedPositionCount};
};

struct T_T10 : TaggedImageRecord { T_T10() : TaggedImageRecord(10) {} };
struct T_T13 : TaggedImageRecord { T_T13() : TaggedImageRecord(13) {} };
struct T_T14 : TaggedImageRecord { T_T14() : TaggedImageRecord(14) {} };
struct T_T15 : TaggedImageRecord { T_T15() : TaggedImageRecord(15) {} };
struct T_T16 : TaggedImageRecord { T_T16() : TaggedImageRecord(16) {} };
struct T_T17 : TaggedImageRecord { T_T17() : TaggedImageRecord(17) {} };
struct T_T99 : TaggedImageRecord { T_T99() : TaggedImageRecord(99) {} };

// Type 2: user-defined descriptive text, 16384 grid rows.
struct T_T2 : Record {
    T_T2() : Record(2) {}
    std::int64_t len_value_start = 0;
    std::int64_t len_value_end = 0;
    FieldOffsets field_start{kType2PositionCount};
    FieldOffsets field_end{kType2PositionCount};
};

// Type 9: minutiae.
struct ValuePosition {
    std::int64_t value_start = 0;
    std::int64_t value_end = 0;
};

struct T_T9 : Record {
    T_T9() : Record(9) {}
    QByteArray imp, fmt, ofr, fgp, pattern_classification, crp, dlt, min, rdg, mrc;  // 9.003 .. 9.012
    std::array<ValuePosition, 13> standard_field_positions{};  // index 1 .. 12
    std::array<std::int32_t, 13> field_present{};              // index 1 .. 12
    // The vendor whose field block (9.013 on) the record carries, or empty. The grid shows it in
    // the FMT row; the FMT value itself stays the bytes of the file.
    QByteArray vendor_label;
    // Copied from the matching image record by the minutiae overlay.
    std::int32_t ppi = 0;
    std::int32_t bit_depth = 0;
    QByteArray wsq_comment;
    QImage bitmap;  // the overlay picture
    std::optional<MinutiaeGrid> minutiae_grid;  // made when 9.012 is read
    std::int64_t len_value_start = 0;
    std::int64_t len_value_end = 0;
    FieldOffsets field_start{kTaggedPositionCount};
    FieldOffsets field_end{kTaggedPositionCount};
};

// The compression code of an image record as its field holds it: GCA (Types 3 to 7), SRT (Type 8)
// or field 11 (the tagged image records); empty for the others.
QByteArray compressionCodeOf(const Record& record);

}  // namespace record_library
