/*
 * Shared helpers for the record editors, all reading the one library() state. They hold the guard
 * every edit calls first, a bounded view of the loaded bytes, the shared error texts, and the
 * choices of IDC text and tag form for new fields.
 */
#include "record_library/editing/edit_support.h"

#include "record_library/model/parser.h"

#include <algorithm>

namespace record_library {

RecordEditingState& editingState() { return library().editing; }

bool requireLoadedFile()
{
    // A buffer_length below 1 means no file has been created or read.
    if (library().buffer_length < 1) {
        showLibraryError(QStringLiteral("Error: NIST file is not yet created or read.\r\n"
                                        "Please create or read NIST file at first."));
        return false;
    }
    // A non-empty parse_stopped_at names where reading stopped, and every edit is refused while it
    // is set.
    if (!library().parse_stopped_at.isEmpty()) {
        showLibraryError(QStringLiteral("Error: NIST file could not be read to its end: reading stopped at %1.\r\n"
                                        "It cannot be edited; it can still be saved as it is.")
                             .arg(library().parse_stopped_at));
        return false;
    }
    clearLibraryError();
    return true;
}

std::span<const std::uint8_t> loadedBytes()
{
    const RecordLibrary& lib = library();
    // A negative buffer_length clamps to 0, and the span never reaches past the vector. For
    // example, a 101-byte vector with buffer_length 100 gives 100 bytes, leaving out the spare
    // byte.
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(lib.buffer_length, 0));
    return std::span<const std::uint8_t>(lib.buffer).first(std::min(length, lib.buffer.size()));
}

QString recordNotFoundMessage(std::int32_t record_type, std::int32_t idc)
{
    return QStringLiteral("Error: Type-%1 record with supplied IDC (Image Designation Character) = %2 was not found "
                          "in NIST file.\r\nUnable to Read Type-%1 Record")
        .arg(record_type)
        .arg(idc);
}

// "Type%1" without its hyphen in the editors' closing line, as the stored files and peers expect.
QString damagedRecordMessage(std::int32_t record_type, const QString& fault)
{
    return QStringLiteral("Error: Type-%1 record cannot be changed: %2.\r\nUnable to Insert Type%1 Record")
        .arg(record_type)
        .arg(fault);
}

bool holdsRecordOrFieldSeparator(const QByteArray& value)
{
    return value.contains(kFS) || value.contains(kGS);
}

QByteArray idcFieldText(std::int32_t idc)
{
    QByteArray text = QByteArray::number(idc);
    // For example, IDC 7 gives "07" when the option is 1, while 12 stays "12" and negative IDCs
    // are never padded.
    if (library().type1_record_1_01_IDC_double_digit == 1 && idc >= 0 && idc < 10)
        text.prepend('0');
    return text;
}

bool type1UsesTwoDigitTags()
{
    // The stored record's own form wins: a field added to it must not mix two- and three-digit tags.
    // Only a record whose LEN tag shows neither form takes the settings' form.
    const auto bytes = loadedBytes();
    // The scan goes from record_start to the first '.' and counts the digits after it. For
    // example, "1.01:" gives 2 (two-digit tags) and "1.001:" gives 3. When no '.' is found, i ends
    // past the end, digits stays 0, and the settings decide.
    std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(library().type1_record.record_start, 0));
    while (i < bytes.size() && bytes[i] != '.')
        ++i;
    std::size_t digits = 0;
    for (++i; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        ++digits;
    if (digits == 2 || digits == 3)
        return digits == 2;
    return library().type1_record_1_01 == 1 || library().type1_record_1_01_IDC_double_digit == 1;
}


}  // namespace record_library
