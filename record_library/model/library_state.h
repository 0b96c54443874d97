#pragma once
// The record library's one module-wide state: the loaded transaction file, the parse cursor, the
// record objects per type, the per-type flags, the settings and the last error. Reached through
// library(); tests start from a fresh state with resetRecordLibrary().

#include "record_library/model/byte_block.h"
#include "record_library/model/field_grid.h"
#include "record_library/model/record_types.h"
#include "record_library/model/records.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace record_library {

// A table with one entry per record type. Out-of-range types read as the default value and writes
// to them are dropped.
template <typename T>
class PerType {
public:
    PerType() { values_.fill(T{}); }
    explicit PerType(T value) { values_.fill(value); }
    T operator[](std::int32_t record_type) const
    {
        const int index = recordTypeIndex(record_type);
        return index < 0 ? T{} : values_[index];
    }
    void set(std::int32_t record_type, T value)
    {
        const int index = recordTypeIndex(record_type);
        if (index >= 0)
            values_[index] = value;
    }
    void fill(T value) { values_.fill(value); }
    const std::array<T, kRecordTypeCount>& byIndex() const { return values_; }

private:
    std::array<T, kRecordTypeCount> values_;
};

// What the last WSQ and JPEG 2000 decodes reported (shared with the preview loader and record
// editing; every decode overwrites it).
struct LastDecode {
    std::int32_t decoded_wsq_width = 0;
    std::int32_t decoded_wsq_height = 0;
    std::int32_t decoded_wsq_ppi = -1;
    QByteArray decoded_wsq_comment;
    std::int32_t decoded_jp2_width = 0;
    std::int32_t decoded_jp2_height = 0;
};

struct RecordEditingState {
    // The highest IDC the last new content field entry counted, then the IDC it gave.
    std::int32_t highest_idc = -1;
    std::int32_t inserted_record_idc = 0;
    PerType<std::int32_t> record_edited;
};

template <typename T>
using RecordList = std::vector<std::unique_ptr<T>>;

// The object each type's reader filled last (null before the first).
struct CurrentRecords {
    T_T2* type2 = nullptr;
    T_T3* type3 = nullptr;
    T_T4* type4 = nullptr;
    T_T5* type5 = nullptr;
    T_T6* type6 = nullptr;
    T_T7* type7 = nullptr;
    T_T8* type8 = nullptr;
    T_T9* type9 = nullptr;
    T_T10* type10 = nullptr;
    T_T13* type13 = nullptr;
    T_T14* type14 = nullptr;
    T_T15* type15 = nullptr;
    T_T16* type16 = nullptr;
    T_T17* type17 = nullptr;
    T_T99* type99 = nullptr;
};

inline constexpr std::int32_t kDefaultType1FieldCount = 19;
inline constexpr std::int32_t kType2RowCount = 16384;
inline constexpr const char* kNoError = "OK. No error";

struct RecordLibrary {
    bool library_initialised = false;
    std::int32_t show_error_messages = 1;
    QString last_library_error = QString::fromLatin1(kNoError);

    // Settings (read only by the library).
    QString settings_folder;   // ends in "/"
    QString library_ini_path;  // settings_folder + "Tessarine.ini", empty when the folder cannot be made
    QString viewer_ini_path;   // settings_folder + "Quorstel.ini"
    std::int32_t type1_record_number_of_fields = kDefaultType1FieldCount;
    std::int32_t type1_record_1_01 = 0;
    std::int32_t type1_record_1_01_IDC_double_digit = 0;
    // Not empty: "Tessarine.ini" or its folder was not used (its settings took their defaults), and
    // this is what the main window tells the user once.
    QString library_settings_notice;

    // The loaded file: buffer_length bytes followed by one spare 0 byte (buffer.size() ==
    // buffer_length + 1 once loaded; empty before). Edits build the new file in a splice and swap
    // it in; replaceBuffer() is the one way to make bytes the loaded file.
    ByteBlock buffer;
    std::int64_t buffer_length = 0;

    // The block of the buffer the last load replaced, kept for the next load: reading into it
    // costs no fresh pages (a batch loads hundreds of files one after the other).
    ByteBlock spare_block;
    // The image file the last record insertion read (file_size bytes + one spare 0 byte); after
    // readNistFile, file_size is the size of the file it read (its bytes are the buffer).
    std::vector<std::uint8_t> file_data;
    std::int64_t file_size = 0;

    // Parse cursor, and the end no read may pass while a record is read (-1: the buffer's end;
    // set through ScopedReadLimit).
    std::int64_t position_in_buffer = 0;
    std::int64_t read_limit = -1;
    std::int64_t word_start_position = 0;
    std::array<std::int32_t, 2> tag_tf{0, 0};  // record type, field number of the last tag

    // Type 1 and the Type-2 name template.
    T_T1 type1_record;
    FieldGrid type1_field_grid;
    FieldGrid type2_field_names_grid;
    std::int32_t type2_field_names_mode = 1;

    // The fifteen record lists, in file order.
    RecordList<T_T2> list_type2_user_defined_descriptive_text;
    RecordList<T_T3> list_type3_low_resolution_grayscale_fingerprint_image;
    RecordList<T_T4> list_type4_high_resolution_grayscale_fingerprint_image;
    RecordList<T_T5> list_type5_low_resolution_binary_fingerprint_image;
    RecordList<T_T6> list_type6_high_resolution_binary_fingerprint_image;
    RecordList<T_T7> list_type7_user_defined_image;
    RecordList<T_T8> list_type8_signature_image;
    RecordList<T_T9> list_type9_minutiae_data;
    RecordList<T_T10> list_type10_facial_and_smt_image;
    RecordList<T_T13> list_type13_variable_resolution_latent_image;
    RecordList<T_T14> list_type14_variable_resolution_tenprint_fingerprint_image;
    RecordList<T_T15> list_type15_variable_resolution_palmprint_image;
    RecordList<T_T16> list_type16_variable_resolution_user_defined_testing_image;
    RecordList<T_T17> list_type17_iris_image;
    RecordList<T_T99> list_type99_cbeff_biometric_data;

    CurrentRecords current_record;

    // Per-type flags.
    PerType<std::int32_t> record_present;
    PerType<std::int32_t> create_record_objects{1};
    PerType<std::int32_t> images_decoded;
    PerType<bool> export_record_type;
    PerType<std::int32_t> parsed_record_count;

    QByteArray current_idc;  // IDC text of the record read last
    // The record where the last parse stopped before the end of the content field ("Record Type =
    // 2, IDC = 1"); empty when every listed record was read. Edits are refused while it is set: the
    // parse after an edit would stop there again and never show what the edit made.
    QString parse_stopped_at;
    // The record the file ends inside, noted by its reader; the parse reports it once and reads no
    // further, since the records after it are not in the file.
    struct CutRecord {
        std::int64_t record_start = 0;
        std::int64_t len = -1;  // -1: the file ends before the record's length does
        // Set by the parse: the record's type and the IDC every message gives it (its own once the
        // file holds its IDC whole, else the content field's).
        std::int32_t record_type = 0;
        QByteArray idc;
    };
    std::optional<CutRecord> cut_record;
    std::int32_t type9_minutiae_parsed = 0;
    // Record insertion: 1 makes an inserted image record take its size from the image data.
    std::int32_t read_inserted_image_size = 1;

    // What the last WSQ and JPEG 2000 decodes of the record pictures reported.
    LastDecode last_decode;

    // Record editing's own state.
    RecordEditingState editing;

    // Query caches.
    QByteArray cached_fields_text;
    std::int64_t cached_fields_text_length = 0;
    std::int32_t cached_fields_text_type = -1;
    std::int32_t cached_fields_text_idc = -1;
    const std::uint8_t* cached_image_data = nullptr;
    std::int64_t cached_image_data_length = 0;
    std::int32_t cached_image_type = -1;
    std::int32_t cached_image_idc = -1;
    QByteArray field_value;  // the last answer of getFieldValue

    // Index of the record the last lookup by IDC found (state the lookup is named with; only the
    // tests read it yet).
    std::int32_t found_record_index = 0;
};

// The one instance.
RecordLibrary& library();
// Throws the state away and starts fresh (not initialised), the codec's module state with it;
// the error sink stays. Every test fixture starts with it.
void resetRecordLibrary();

// One-time set-up: settings, grids, lists, flags. Does nothing once the library is initialised.
void initRecordLibrary();
// A second state for work beside the loaded transaction (the batch extractor reads its files into
// one): initialised, holding no file, with the settings and the Type-2 naming of the library's
// state. It becomes the library's state only inside a ScopedLibraryState.
RecordLibrary siblingLibraryState();

// Makes `other` the library's state for the life of the object, then puts the two back. States
// are moved, not copied, so records, buffers and pictures of either keep their addresses; nothing
// that runs meanwhile may hand control to the event loop, where a window would read the library.
class ScopedLibraryState {
public:
    explicit ScopedLibraryState(RecordLibrary& other);
    ~ScopedLibraryState();
    ScopedLibraryState(const ScopedLibraryState&) = delete;
    ScopedLibraryState& operator=(const ScopedLibraryState&) = delete;

private:
    RecordLibrary& other_;
};

// Frees the record lists and the grids.
void freeRecordLibrary();
// Sets create_record_objects of all 24 types.
void setCreateObjectsFlags(std::int32_t value);

// Errors travel one way: showLibraryError keeps the text as last_library_error and, while
// show_error_messages is 1, hands it to the sink (the main window's "Tessarine Error" box;
// tests install a recorder). Without a sink the text is only kept.
using LibraryErrorSink = std::function<void(const QString& text)>;
void setLibraryErrorSink(LibraryErrorSink sink);
void showLibraryError(const QString& text);
// Hands library errors to `sink` for the life of the object (a batch collects them instead of
// showing a box per file), then puts the previous sink back.
class ScopedLibraryErrorSink {
public:
    explicit ScopedLibraryErrorSink(LibraryErrorSink sink);
    ~ScopedLibraryErrorSink();
    ScopedLibraryErrorSink(const ScopedLibraryErrorSink&) = delete;
    ScopedLibraryErrorSink& operator=(const ScopedLibraryErrorSink&) = delete;

private:
    LibraryErrorSink previous_;
};
// Sets last_library_error to "OK. No error" without reporting.
void clearLibraryError();

// Makes data the loaded file (appends the spare 0 byte). Refuses data of more than 2^31 - 1
// bytes (reports and returns false, the loaded file unchanged). Does not parse.
bool replaceBuffer(ByteBlock data);
// The same, handing the replaced block to `replaced` instead of freeing it.
bool replaceBuffer(ByteBlock data, ByteBlock& replaced);
// The same for bytes in a plain vector (copied).
bool replaceBuffer(const std::vector<std::uint8_t>& data);

// The record objects of a type as Record pointers: count and the n-th (0-based, file order).
// Types without a list give 0 and null.
std::int32_t recordListCount(std::int32_t record_type);
Record* recordAt(std::int32_t record_type, std::int32_t index);

}  // namespace record_library
