/*
 * Turns the insertion or renumbering of a record into a new Type-1 CNT value. Each function reads
 * CNT from the library's Type-1 record and builds the changed value with the content-field
 * helpers. It then adds the result to the caller's BufferSplice as field 3 of the Type-1 view. Any
 * refusal is reported through showLibraryError and returns false.
 */
#include "record_library/editing/content_entries.h"

#include "record_library/editing/content_field.h"
#include "record_library/editing/edit_support.h"
#include "record_library/editing/field_splice.h"
#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"

#include <algorithm>

namespace record_library {

bool spliceNewContentEntry(std::int32_t record_type, BufferSplice& splice, std::int32_t& new_idc)
{
    const RecordLibrary& lib = library();
    // The new IDC is the highest counted IDC plus one. An empty result comes only when that number
    // would not fit an int32.
    const auto entry = contentFieldWithNewEntry(lib.type1_record.cnt, record_type, idcFieldText);
    if (!entry) {
        showLibraryError(QStringLiteral("Error: no IDC (Image Designation Character) is left for a new Type-%1 "
                                        "record.\r\nUnable to Insert Type%1 Record")
                             .arg(record_type));
        return false;
    }
    // Unknown types met on the way are reported but do not stop the insert.
    for (const QString& message : entry->messages)
        showLibraryError(message);
    editingState().highest_idc = entry->idc;
    QString fault;
    // Field 3 of the Type-1 record is CNT, and the whole new value replaces it.
    if (!spliceRecordFields(type1View(), {FieldChange{3, entry->cnt, {}, false}}, splice, fault)) {
        showLibraryError(damagedRecordMessage(1, fault));
        return false;
    }
    new_idc = entry->idc;
    return true;
}

bool spliceContentEntryIdc(std::int32_t record_type, std::int32_t old_idc, const QByteArray& new_idc_text,
                           BufferSplice& splice)
{
    const RecordLibrary& lib = library();
    std::int64_t new_idc = 0;
    // At most nine digits, so any accepted value fits an int32. Signs, spaces and empty text are
    // refused.
    const bool digits_only = !new_idc_text.isEmpty() && new_idc_text.size() <= 9 &&
                             std::all_of(new_idc_text.begin(), new_idc_text.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
    if (!digits_only || !parseDecimal(new_idc_text, new_idc)) {
        showLibraryError(QStringLiteral("Error: Type-%1 record IDC (Image Designation Character) = %2 is not a "
                                        "number.\r\nUnable to Insert Type%1 Record")
                             .arg(record_type)
                             .arg(QString::fromLatin1(new_idc_text)));
        return false;
    }
    // Keeping the same IDC is allowed. Entries compare by number, so "07" clashes with an existing
    // 7 of the same type.
    if (new_idc != old_idc && contentFieldLists(lib.type1_record.cnt, record_type, new_idc)) {
        showLibraryError(QStringLiteral("Error: Type-%1 record with IDC (Image Designation Character) = %2 is "
                                        "already listed in NIST file.\r\nUnable to Insert Type%1 Record")
                             .arg(record_type)
                             .arg(new_idc));
        return false;
    }
    // The IDC item's bytes are replaced by the text as given, so leading zeros that were typed are
    // kept.
    const auto cnt = contentFieldWithIdcChanged(lib.type1_record.cnt, record_type, old_idc, new_idc_text);
    if (!cnt) {
        showLibraryError(QStringLiteral("Error: Type-%1 record with IDC (Image Designation Character) = %2 is not "
                                        "listed in the Type-1 record File content (CNT) field.\r\nUnable to "
                                        "Insert Type%1 Record")
                             .arg(record_type)
                             .arg(old_idc));
        return false;
    }
    QString fault;
    if (!spliceRecordFields(type1View(), {FieldChange{3, *cnt, {}, false}}, splice, fault)) {
        showLibraryError(damagedRecordMessage(1, fault));
        return false;
    }
    return true;
}

}  // namespace record_library
