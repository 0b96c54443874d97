// The field-setting dispatch, the Type-1 and Type-2 setters and the tagged record setters: one
// field of one record replaced or inserted through the field splice, in one new file.

#include "record_library/editing/content_field.h"
#include "record_library/editing/content_entries.h"
#include "record_library/editing/edit_commit.h"
#include "record_library/editing/edit_support.h"
#include "record_library/editing/field_splice.h"
#include "record_library/editing/record_editing.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/parser.h"
#include "record_library/model/queries.h"

namespace record_library {

namespace {

// Shared by every setter, with the type number filled into both the message and its closing line.
QString separatorsMessage(std::int32_t record_type)
{
    return QStringLiteral("Error: Type-%1 record field value must not contain the separators FS or GS.\r\n"
                          "Unable to Insert Type%1 Record")
        .arg(record_type);
}

QString nameNotFoundMessage(std::int32_t record_type, const QByteArray& name)
{
    return QStringLiteral("Error: Type-%1 record with name %2 was not found in NIST file.\r\nUnable to Insert Type%1 Record")
        .arg(record_type)
        .arg(QString::fromLatin1(name));
}

// The number shown is the one passed in, so a field found by name is reported as -1 by
// setFieldOfTaggedType.
QString numberInvalidMessage(std::int32_t record_type, std::int32_t number)
{
    return QStringLiteral("Error: Type-%1 record with supplied record_field_number %2 number is invalid.\r\n"
                          "Unable to Insert Type%1 Record")
        .arg(record_type)
        .arg(number);
}

// Sets field f (2 and above) of a parsed tagged record; a change of field 2, the IDC, changes the
// record's content field entry in the same edit. Reports its refusals.
bool setTaggedField(const TaggedRecordView& view, std::int32_t listed_idc, std::int32_t field, const QByteArray& value)
{
    // Both changes go into this one splice, so the IDC's content entry and the field change are
    // swapped in together or not at all.
    BufferSplice splice(loadedBytes());
    // Only field 2 is the IDC, so only that field also rewrites the record's entry in the content
    // field.
    if (field == 2 && !spliceContentEntryIdc(view.record_type, listed_idc, value, splice))
        return false;
    QString fault;
    if (!spliceRecordFields(view, {FieldChange{field, value, {}, false}}, splice, fault)) {
        showLibraryError(damagedRecordMessage(view.record_type, fault));
        return false;
    }
    // 0 tells commitEdit the set of records is unchanged: the file is only reparsed.
    return commitEdit(splice, 0);
}

// Shared by types 9 to 99. The Record class must match what recordAt holds for the type, otherwise
// dynamic_cast yields null and the record is reported as not found. The function returns 1 on
// success and 0 on any refusal.
template <typename Record>
std::int32_t setFieldOfTaggedType(std::int32_t record_type, std::int32_t idc, std::int32_t record_field_number,
                                  const QByteArray& record_field_name, const QByteArray& value)
{
    if (!requireLoadedFile())
        return 0;
    const std::int32_t index = findRecordIndexByIdc(record_type, idc);
    // A negative index means no record of this type has the IDC.
    const auto* record = index < 0 ? nullptr : dynamic_cast<const Record*>(recordAt(record_type, index));
    if (!record) {
        showLibraryError(recordNotFoundMessage(record_type, idc));
        return 0;
    }
    std::int32_t field = record_field_number;
    // -1 selects lookup by name in the record's own field grid instead of by number.
    if (record_field_number == -1) {
        field = record->field_grid.rowOfCode(record_field_name);
        if (field < 0) {
            showLibraryError(nameNotFoundMessage(record_type, record_field_name));
            return 0;
        }
    }
    // LEN is the splice's to write; 999 is the image, which only the insertion replaces.
    if (field < 2 || field > 998 || field >= record->field_grid.rowCount()) {
        showLibraryError(numberInvalidMessage(record_type, record_field_number));
        return 0;
    }
    // A value holding FS or GS would end its field or record early in the new file.
    if (holdsRecordOrFieldSeparator(value)) {
        showLibraryError(separatorsMessage(record_type));
        return 0;
    }
    return setTaggedField(recordView(*record), idc, field, value) ? 1 : 0;
}

}  // namespace

std::int32_t setRecordField(std::int32_t record_type_number, std::int32_t idc, std::int32_t record_field_number,
                            const QByteArray& record_field_name, const QByteArray& value)
{
    // Type 2 returns an IDC on success, so its refusals use kEditRefused instead of 0.
    const std::int32_t refused = record_type_number == 2 ? kEditRefused : 0;
    if (!requireLoadedFile())
        return refused;
    // Type 2 skips the presence check because setType2Field makes a new record when none is
    // listed.
    if (record_type_number != 2 && isRecordTypePresent(record_type_number) != 1) {
        showLibraryError(QStringLiteral("Error: Record Type-%1 was not found in NIST file.\r\nUnable to Read Record")
                             .arg(record_type_number));
        return refused;
    }
    // The mark is set before the setter runs, so it stays set even when the setter refuses.
    editingState().record_edited.set(record_type_number, 1);
    switch (record_type_number) {
    case 1: return setType1Field(record_field_number, record_field_name, value);
    case 2: return setType2Field(idc, record_field_number, record_field_name, value);
    case 3: return setType3Field(idc, record_field_number, record_field_name, value);
    case 4: return setType4Field(idc, record_field_number, record_field_name, value);
    case 5: return setType5Field(idc, record_field_number, record_field_name, value);
    case 6: return setType6Field(idc, record_field_number, record_field_name, value);
    case 7: return setType7Field(idc, record_field_number, record_field_name, value);
    case 8: return setType8Field(idc, record_field_number, record_field_name, value);
    case 9: return setType9Field(idc, record_field_number, record_field_name, value);
    case 10: return setType10Field(idc, record_field_number, record_field_name, value);
    case 13: return setType13Field(idc, record_field_number, record_field_name, value);
    case 14: return setType14Field(idc, record_field_number, record_field_name, value);
    case 15: return setType15Field(idc, record_field_number, record_field_name, value);
    case 16: return setType16Field(idc, record_field_number, record_field_name, value);
    case 17: return setType17Field(idc, record_field_number, record_field_name, value);
    case 99: return setType99Field(idc, record_field_number, record_field_name, value);
    // Types 11, 12, 18 to 98, and anything above 99 end here.
    default:
        showLibraryError(QStringLiteral("Error: Type-%1 record is not supported").arg(record_type_number));
        return 0;
    }
}

std::int32_t setType1Field(std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value)
{
    if (!requireLoadedFile())
        return 0;
    const RecordLibrary& lib = library();
    const std::int32_t rows = lib.type1_field_grid.rowCount();
    std::int32_t field = record_field_number;
    // A number other than -1 is checked against fixed rules: 0 and below, 1 (LEN), 3 (CNT) and
    // numbers at or past the grid's row count are refused.
    if (record_field_number != -1) {
        // LEN and CNT belong to the editors; the grid bounds the field numbers.
        if (field < 1 || field == 1 || field == 3 || field >= rows) {
            showLibraryError(type1FieldNumberInvalidMessage(field));
            return 0;
        }
    } else {
        field = lib.type1_field_grid.rowOfCode(record_field_name);
        if (field < 0) {
            showLibraryError(nameNotFoundMessage(1, record_field_name));
            return 0;
        }
        // A name can resolve to row 0, 1 or 3, which are refused just as their numbers would be.
        if (field == 0 || field == 1 || field == 3) {
            showLibraryError(numberInvalidMessage(1, field));
            return 0;
        }
    }
    if (holdsRecordOrFieldSeparator(value)) {
        showLibraryError(separatorsMessage(1));
        return 0;
    }
    BufferSplice splice(loadedBytes());
    QString fault;
    // type1View takes its positions and tag form from the loaded Type-1 record.
    if (!spliceRecordFields(type1View(), {FieldChange{field, value, {}, false}}, splice, fault)) {
        showLibraryError(damagedRecordMessage(1, fault));
        return 0;
    }
    return commitEdit(splice, 0) ? 1 : 0;
}

std::int32_t setType2Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value)
{
    if (!requireLoadedFile())
        return kEditRefused;
    RecordLibrary& lib = library();
    // The check is whether the CNT of the loaded Type-1 lists a Type-2 record with this IDC; if
    // so, that record is edited in place.
    if (contentFieldLists(lib.type1_record.cnt, 2, idc)) {
        const std::int32_t index = findRecordIndexByIdc(2, idc);
        const auto* record = index < 0 ? nullptr : dynamic_cast<const T_T2*>(recordAt(2, index));
        if (!record) {
            showLibraryError(recordNotFoundMessage(2, idc));
            return kEditRefused;
        }
        std::int32_t field = record_field_number;
        if (record_field_number == -1) {
            field = record->field_grid.rowOfCode(record_field_name);
            if (field < 0) {
                showLibraryError(nameNotFoundMessage(2, record_field_name));
                return kEditRefused;
            }
        }
        // Field 2 is allowed here, unlike for a new record, and changes the IDC through
        // setTaggedField.
        if (field < 2 || field >= record->field_grid.rowCount()) {
            showLibraryError(numberInvalidMessage(2, field));
            return kEditRefused;
        }
        if (holdsRecordOrFieldSeparator(value)) {
            showLibraryError(separatorsMessage(2));
            return kEditRefused;
        }
        if (!setTaggedField(recordView(*record), idc, field, value))
            return kEditRefused;
        // After an IDC change the caller gets the new IDC as integerOr reads it from value, with
        // the old IDC as the fallback; any other field returns the IDC it was given.
        return field == 2 ? integerOr(value, idc) : idc;
    }

    // Not listed yet: the record is made by its first field, under the next IDC.
    std::int32_t field = record_field_number;
    if (record_field_number == -1) {
        field = lib.type2_field_names_grid.rowOfCode(record_field_name);
        if (field < 0) {
            showLibraryError(nameNotFoundMessage(2, record_field_name));
            return kEditRefused;
        }
    }
    // Field 2 is refused here because the code itself writes it from new_idc, and the passed idc
    // is not used on this path.
    if (field < 3 || field >= lib.type2_field_names_grid.rowCount()) {
        showLibraryError(numberInvalidMessage(2, field));
        return kEditRefused;
    }
    if (holdsRecordOrFieldSeparator(value)) {
        showLibraryError(separatorsMessage(2));
        return kEditRefused;
    }
    BufferSplice splice(loadedBytes());
    std::int32_t new_idc = 0;
    // spliceNewContentEntry chooses new_idc and adds its content field entry to the same splice;
    // it reports its own refusals.
    if (!spliceNewContentEntry(2, splice, new_idc))
        return kEditRefused;
    // The body holds field 2 with the new IDC, then the requested field, ending in the record's
    // FS; LEN is left to newTaggedRecordHead.
    const QByteArray body = fieldTag(2, 2) + idcFieldText(new_idc) + kGS + fieldTag(2, field) + value + kFS;
    // The new record is appended after the last byte of the loaded file, with a head whose LEN
    // counts itself, the head's GS and the body.
    splice.insert(static_cast<std::int64_t>(loadedBytes().size()), newTaggedRecordHead(2, body.size()) + body);
    // 2 makes the parse build the Type-2 objects anew, since a record was added.
    if (!commitEdit(splice, 2))
        return kEditRefused;
    return new_idc;
}

std::int32_t setType9Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    // Type 9 is read as T_T9, and the image-bearing types below are read as TaggedImageRecord.
    return setFieldOfTaggedType<T_T9>(9, idc, number, name, value);
}
std::int32_t setType10Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setFieldOfTaggedType<TaggedImageRecord>(10, idc, number, name, value);
}
std::int32_t setType13Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setFieldOfTaggedType<TaggedImageRecord>(13, idc, number, name, value);
}
std::int32_t setType14Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setFieldOfTaggedType<TaggedImageRecord>(14, idc, number, name, value);
}
std::int32_t setType15Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setFieldOfTaggedType<TaggedImageRecord>(15, idc, number, name, value);
}
std::int32_t setType16Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setFieldOfTaggedType<TaggedImageRecord>(16, idc, number, name, value);
}
std::int32_t setType17Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setFieldOfTaggedType<TaggedImageRecord>(17, idc, number, name, value);
}
std::int32_t setType99Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setFieldOfTaggedType<TaggedImageRecord>(99, idc, number, name, value);
}

// The mark is set by setRecordField for the type named, whether or not the edit then succeeds.
std::int32_t recordEdited(std::int32_t record_type)
{
    return editingState().record_edited[record_type];
}

void resetRecordEditingState()
{
    // Replacing the whole state clears every edited mark and the inserted IDC at once.
    editingState() = RecordEditingState{};
}

}  // namespace record_library
