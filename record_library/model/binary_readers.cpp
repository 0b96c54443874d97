// Readers of the binary image records, Types 3 to 8: a fixed big-endian header, then the image.

#include "codec/byte_cursor.h"
#include "record_library/model/binary_headers.h"
#include "record_library/model/grid_labels.h"
#include "record_library/model/parser_internal.h"

namespace record_library {

using namespace detail;

namespace {

// Reads the binary record at the library's buffer position into an object of list and returns 0.
// It returns 2 when the position is outside the buffer or the header is cut short, and 1 when LEN
// is rejected; in every case but 0 the position stays where it was.
template <typename T>
std::int32_t readBinaryRecord(RecordList<T>& list, std::int32_t record_type)
{
    RecordLibrary& lib = library();
    // A negative position is treated like one at or past the end.
    if (lib.position_in_buffer >= lib.buffer_length || lib.position_in_buffer < 0) {
        reportAtEnd(record_type);
        return 2;
    }
    const std::int64_t record_start = lib.position_in_buffer;
    const BinaryHeaderLayout& layout = *binaryHeaderLayout(record_type);
    const std::int64_t header_size = layout.size;
    const std::int64_t left = lib.buffer_length - record_start;
    if (left < header_size) {
        // The file ends inside the header: LEN is known only when its four bytes are there.
        std::uint32_t len = 0;
        codec::ByteCursor len_cursor(std::span<const std::uint8_t>(lib.buffer.data() + record_start, static_cast<std::size_t>(left)));
        // With fewer than four bytes left, read_be32 fails and -1 is passed as the unknown length.
        noteRecordCut(record_start, len_cursor.read_be32(len) ? std::int64_t{len} : -1);
        return 2;
    }
    const std::span<const std::uint8_t> header(lib.buffer.data() + record_start, static_cast<std::size_t>(header_size));
    codec::ByteCursor len_cursor(header);
    std::uint32_t len = 0;
    len_cursor.read_be32(len);
    // Only field 1 is filled in for the check. A true result means LEN is below the header size,
    // and the record is skipped without moving the position.
    if (checkBinaryHeader(layout, BinaryHeaderValues{}.set(1, len))) {
        showLibraryError(QStringLiteral("Error: Type-%1 record length (LEN) = %2 is smaller than its %3-byte header.")
                             .arg(record_type)
                             .arg(len)
                             .arg(header_size));
        return 1;
    }

    // Only a newly created object gets a grid of the type's shared labels. An object chosen again
    // keeps its grid, and the rows written below replace its values.
    ChosenObject<T> chosen = chooseObject(list, record_type);
    T& record = *chosen.object;
    if (chosen.created)
        record.field_grid = FieldGrid(binaryGridLabels(record_type));
    record.record_start = record_start;
    record.len = len;
    record.field_grid.setValue(1, QByteArray::number(len));
    // Fields after LEN are shown from their own offset and width inside the header. LEN was
    // already written above as decimal text, e.g. 2048 as "2048".
    for (const BinaryHeaderField& field : layout.fields.subspan(1))  // LEN is kept as a number
        showHeaderField(record, field,
                        header.subspan(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.width)));
    lib.current_idc = record.idc;

    // record_start is 64-bit, so adding the 32-bit LEN cannot overflow. A LEN reaching past the
    // buffer is noted as a cut record, and the image runs from the header's end to record_end.
    const std::int64_t record_end = clampedRecordEnd(record_start, len);
    if (record_start + len > lib.buffer_length)
        noteRecordCut(record_start, len);
    record.image_data = lib.buffer.data() + record_start + header_size;
    record.image_data_length = record_end - record_start - header_size;
    record.record_end = record_end;
    // The next reader starts at this record's end.
    lib.position_in_buffer = record_end;
    finishObject(list, record_type, chosen);
    return 0;
}

}  // namespace

// Each wrapper binds a record type number to the library list that holds its records.
std::int32_t readType3Record()
{
    return readBinaryRecord(library().list_type3_low_resolution_grayscale_fingerprint_image, 3);
}
std::int32_t readType4Record()
{
    return readBinaryRecord(library().list_type4_high_resolution_grayscale_fingerprint_image, 4);
}
std::int32_t readType5Record()
{
    return readBinaryRecord(library().list_type5_low_resolution_binary_fingerprint_image, 5);
}
std::int32_t readType6Record()
{
    return readBinaryRecord(library().list_type6_high_resolution_binary_fingerprint_image, 6);
}
std::int32_t readType7Record() { return readBinaryRecord(library().list_type7_user_defined_image, 7); }
std::int32_t readType8Record() { return readBinaryRecord(library().list_type8_signature_image, 8); }

}  // namespace record_library
