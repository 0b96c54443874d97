// Readers of the binary image records, Types 3 to 8: a fixed big-endian header, then the image.

#include "codec/byte_cursor.h"
#include "record_library/model/grid_labels.h"
#include "record_library/model/parser_internal.h"

#include <algorithm>

namespace record_library {

using namespace detail;

namespace {

QByteArray byteText(std::uint8_t value) { return QByteArray::number(value); }

// Decimal texts of the bytes, joined without separator (PCN and IMR of Type 7).
QByteArray byteStringText(std::span<const std::uint8_t> bytes)
{
    QByteArray text;
    for (std::uint8_t value : bytes)
        text += byteText(value);
    return text;
}

constexpr std::int64_t headerSize(std::int32_t record_type)
{
    return record_type == 7 ? 33 : record_type == 8 ? 12 : 18;
}

// Fills the header fields of a record from its header bytes (LEN already read).
void readHeader(FingerprintImageRecord& record, codec::ByteCursor& header)
{
    std::uint8_t idc = 0, imp = 0, isr = 0, gca = 0;
    std::array<std::uint8_t, 6> fgp{};
    std::uint16_t hll = 0, vll = 0;
    header.read_u8(idc);
    header.read_u8(imp);
    header.read_bytes(fgp);
    header.read_u8(isr);
    header.read_be16(hll);
    header.read_be16(vll);
    header.read_u8(gca);
    QByteArray* positions[] = {&record.fgp1, &record.fgp2, &record.fgp3, &record.fgp4, &record.fgp5, &record.fgp6};
    for (std::size_t i = 0; i < fgp.size(); ++i)
        *positions[i] = byteText(fgp[i]);
    record.idc = byteText(idc);
    record.imp = byteText(imp);
    record.fgp = record.fgp1 + ',' + record.fgp2 + ',' + record.fgp3 + ',' + record.fgp4 + ',' + record.fgp5 + ',' +
                 record.fgp6;
    record.isr = byteText(isr);
    record.hll = QByteArray::number(hll);
    record.vll = QByteArray::number(vll);
    record.gca = byteText(gca);
    const QByteArray rows[] = {record.idc, record.imp, record.fgp, record.isr, record.hll, record.vll, record.gca};
    for (int row = 2; row <= 8; ++row)
        record.field_grid.setValue(row, rows[row - 2]);
}

void readHeader(T_T7& record, codec::ByteCursor& header)
{
    std::uint8_t idc = 0, imt = 0, imd = 0, gca = 0;
    std::array<std::uint8_t, 10> pcn{};
    std::array<std::uint8_t, 11> imr{};
    std::uint16_t hll = 0, vll = 0;
    header.read_u8(idc);
    header.read_u8(imt);
    header.read_u8(imd);
    header.read_bytes(pcn);
    header.read_bytes(imr);
    header.read_be16(hll);
    header.read_be16(vll);
    header.read_u8(gca);
    record.idc = byteText(idc);
    record.imt = byteText(imt);
    record.imd = byteText(imd);
    record.pcn = byteStringText(pcn);
    record.imr = byteStringText(imr);
    record.hll = QByteArray::number(hll);
    record.vll = QByteArray::number(vll);
    record.gca = byteText(gca);
    const QByteArray rows[] = {record.idc, record.imt, record.imd, record.pcn, record.imr, record.hll, record.vll, record.gca};
    for (int row = 2; row <= 9; ++row)
        record.field_grid.setValue(row, rows[row - 2]);
}

void readHeader(T_T8& record, codec::ByteCursor& header)
{
    std::uint8_t idc = 0, sig = 0, srt = 0, isr = 0;
    std::uint16_t hll = 0, vll = 0;
    header.read_u8(idc);
    header.read_u8(sig);
    header.read_u8(srt);
    header.read_u8(isr);
    header.read_be16(hll);
    header.read_be16(vll);
    record.idc = byteText(idc);
    record.sig = byteText(sig);
    record.srt = byteText(srt);
    record.isr = byteText(isr);
    record.hll = QByteArray::number(hll);
    record.vll = QByteArray::number(vll);
    const QByteArray rows[] = {record.idc, record.sig, record.srt, record.isr, record.hll, record.vll};
    for (int row = 2; row <= 7; ++row)
        record.field_grid.setValue(row, rows[row - 2]);
}

template <typename T>
std::int32_t readBinaryRecord(RecordList<T>& list, std::int32_t record_type)
{
    RecordLibrary& lib = library();
    if (lib.position_in_buffer >= lib.buffer_length || lib.position_in_buffer < 0) {
        reportAtEnd(record_type);
        return 2;
    }
    const std::int64_t record_start = lib.position_in_buffer;
    const std::int64_t header_size = headerSize(record_type);
    const std::int64_t left = lib.buffer_length - record_start;
    if (left < header_size) {
        showLibraryError(QStringLiteral("Error reading Type-%1 record: the %2-byte record header runs past buffer_length\r\n"
                                        "position_in_buffer = %3, buffer_length = %4")
                             .arg(record_type)
                             .arg(header_size)
                             .arg(record_start)
                             .arg(lib.buffer_length));
        return 2;
    }
    codec::ByteCursor header(lib.buffer.data() + record_start, static_cast<std::size_t>(header_size));
    std::uint32_t len = 0;
    header.read_be32(len);
    if (len < header_size) {
        showLibraryError(QStringLiteral("Error: Type-%1 record length (LEN) = %2 is smaller than its %3-byte header.")
                             .arg(record_type)
                             .arg(len)
                             .arg(header_size));
        return 1;
    }

    ChosenObject<T> chosen = chooseObject(list, record_type);
    T& record = *chosen.object;
    if (chosen.created)
        record.field_grid = FieldGrid(binaryGridLabels(record_type));
    record.record_start = record_start;
    record.len = len;
    record.field_grid.setValue(1, QByteArray::number(len));
    readHeader(record, header);
    lib.current_idc = record.idc;

    const std::int64_t record_end = clampedRecordEnd(record_start, len);
    if (record_start + len > lib.buffer_length)
        reportLengthPastEnd(record_type, len, record_start);
    record.image_data = lib.buffer.data() + record_start + header_size;
    record.image_data_length = record_end - record_start - header_size;
    record.record_end = record_end;
    lib.position_in_buffer = record_end;
    finishObject(list, record_type, chosen);
    return 0;
}

}  // namespace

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
