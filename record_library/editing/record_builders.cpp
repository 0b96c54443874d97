// Binary and tagged image record builders: a new record appended under the next IDC together with
// its content field entry, or the listed record replaced where it stands with its other fields
// kept. One new file, one swap.

#include "record_library/editing/content_field.h"
#include "record_library/editing/content_entries.h"
#include "record_library/editing/edit_commit.h"
#include "record_library/editing/edit_support.h"
#include "record_library/editing/field_splice.h"
#include "record_library/editing/record_editing.h"
#include "record_library/model/binary_headers.h"
#include "record_library/model/parser.h"
#include "record_library/model/queries.h"

#include <algorithm>

namespace record_library {

namespace {

// Writes value big-endian into the field's width bytes, from the last byte backwards, so a 2-byte
// field given 0x0190 gets bytes 0x01 then 0x90. Bits above the field's width are dropped, so the
// values reach it only after checkBinaryHeader has passed them, or as fixed small constants.
void put(QByteArray& header, const BinaryHeaderField& field, std::uint32_t value)
{
    for (std::int32_t i = field.width - 1; i >= 0; --i) {
        header[field.offset + i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

// The fields a new picture sets in a header, old or new.
void putPicture(QByteArray& header, const BinaryHeaderLayout& layout, std::int64_t length, std::int32_t width,
                std::int32_t height, std::int32_t compression_code)
{
    // Field 1 takes the whole record length, header included, as worked out by the caller.
    put(header, *layout.field(1), static_cast<std::uint32_t>(length));
    put(header, layout.width(), static_cast<std::uint32_t>(width));
    put(header, layout.height(), static_cast<std::uint32_t>(height));
    put(header, layout.compression(), static_cast<std::uint32_t>(compression_code));
}

// Both %1 take the record type, so the message names the type twice, as in "Type-4 record … Unable
// to Insert Type4 Record".
QString doesNotFitMessage(std::int32_t record_type, const QString& what, std::int64_t value, const QString& room)
{
    return QStringLiteral("Error: Type-%1 record %2 = %3 does not fit in %4.\r\nUnable to Insert Type%1 Record")
        .arg(record_type)
        .arg(what)
        .arg(value)
        .arg(room);
}

// The words of the old messages: what the field is called and how much room it has.
QString headerRefusedMessage(std::int32_t record_type, const BinaryHeaderLayout& layout, const BinaryHeaderFault& fault)
{
    // The compression field is recognised by address, because the fault points into the same
    // layout object.
    if (fault.field == &layout.compression())
        return doesNotFitMessage(record_type, QStringLiteral("compression code"), fault.value, QStringLiteral("one byte"));
    // Field number 2 is the IDC field, which gets its own wording instead of its mnemonic.
    if (fault.field->field == 2)
        return doesNotFitMessage(record_type, QStringLiteral("IDC (Image Designation Character)"), fault.value,
                                 QStringLiteral("its one-byte field"));
    // Any other field is named by its mnemonic, with its room in bits: a 2-byte field reads "16
    // bits".
    return doesNotFitMessage(record_type, QString::fromLatin1(fault.field->mnemonic), fault.value,
                             QStringLiteral("%1 bits").arg(8 * fault.field->width));
}

// Returns the IDC of the record written, or kEditRefused after showing an error. An idc the type 1
// content field lists for this type replaces that record in place. Any other idc, negative ones
// included, appends a new record under the IDC that spliceNewContentEntry picks.
std::int32_t buildBinaryRecord(std::int32_t record_type, std::int32_t idc, const std::uint8_t* image_data,
                               std::int64_t image_data_length, std::int32_t compression_code, std::int32_t width,
                               std::int32_t height)
{
    if (!requireLoadedFile())
        return kEditRefused;
    const RecordLibrary& lib = library();
    // Null data or a negative length both leave a record with an empty picture.
    if (!image_data || image_data_length < 0)
        image_data_length = 0;
    const BinaryHeaderLayout& layout = *binaryHeaderLayout(record_type);
    // One field at a time, so that the first refusal is the width's, then the height's, then the code's.
    for (const auto& [field, value] : {std::pair{&layout.width(), width}, std::pair{&layout.height(), height},
                                       std::pair{&layout.compression(), compression_code}}) {
        // Each check sets a single value, so a fault names that field and the order of the list
        // fixes which refusal is shown first.
        if (const auto fault = checkBinaryHeader(layout, BinaryHeaderValues{}.set(field->field, value))) {
            showLibraryError(headerRefusedMessage(record_type, layout, *fault));
            return kEditRefused;
        }
    }
    const std::int32_t header_size = layout.size;
    // A 1000-byte image under an 18-byte header gives a record length of 1018.
    const std::int64_t length = image_data_length + header_size;
    const auto old_bytes = loadedBytes();
    const auto file_length = static_cast<std::int64_t>(old_bytes.size());
    const std::span<const std::uint8_t> image(image_data, static_cast<std::size_t>(image_data_length));

    // The splice gathers changes against the loaded bytes. Nothing reaches the library until
    // commitEdit takes it.
    BufferSplice splice(old_bytes);
    QByteArray header;
    std::int32_t record_idc = idc;
    // Replacement applies only when the IDC is both non-negative and listed in the content field
    // for this type.
    if (idc >= 0 && contentFieldLists(lib.type1_record.cnt, record_type, idc)) {
        const std::int32_t index = findRecordIndexByIdc(record_type, idc);
        const Record* record = index < 0 ? nullptr : recordAt(record_type, index);
        if (!record) {
            showLibraryError(recordNotFoundMessage(record_type, idc));
            return kEditRefused;
        }
        const std::int64_t start = record->record_start;
        // The record's end is clamped to the file, so a record reaching past the buffer is cut at
        // the file's end.
        const std::int64_t old_end = std::min(record->record_end, file_length);
        // The old header is copied from start, so the record must hold at least one whole header
        // before old_end.
        if (start < 0 || start + header_size > old_end) {
            showLibraryError(damagedRecordMessage(record_type, QStringLiteral("its header is cut off")));
            return kEditRefused;
        }
        // The old header stays but for the fields the new image changes.
        header = QByteArray(reinterpret_cast<const char*>(old_bytes.data() + start), header_size);
        putPicture(header, layout, length, width, height, compression_code);
        // The bytes from start to old_end, old header and old image alike, give way to the patched
        // header followed by the new image.
        splice.replace(start, old_end, header, image);
    } else {
        // spliceNewContentEntry sets record_idc and adds its entry to the splice. The IDC is
        // checked only afterwards, against the one-byte field, because only then is it known.
        if (!spliceNewContentEntry(record_type, splice, record_idc))
            return kEditRefused;
        if (const auto fault = checkBinaryHeader(layout, BinaryHeaderValues{}.set(2, record_idc))) {
            showLibraryError(headerRefusedMessage(record_type, layout, *fault));
            return kEditRefused;
        }
        // A new header starts all zero, so any field set below keeps zero.
        header = QByteArray(header_size, '\0');
        put(header, *layout.field("IDC"), static_cast<std::uint32_t>(record_idc));
        // Fingerprint types also set IMP to 29 and ISR to 1, and fill the FGP field.
        if (recordTypeFacts(record_type)->fingerprint) {
            put(header, *layout.field("IMP"), 29);
            const BinaryHeaderField& positions = *layout.field("FGP");
            // Starting at 1 leaves the field's first byte at zero and fills every later byte with
            // 255.
            for (int i = 1; i < positions.width; ++i)
                header[positions.offset + i] = static_cast<char>(255);  // unused finger positions
            put(header, *layout.field("ISR"), 1);
        }
        putPicture(header, layout, length, width, height, compression_code);
        // A new record goes at the end of the file, after every existing record.
        splice.insert(file_length, header, image);
    }
    if (!commitEdit(splice, record_type))
        return kEditRefused;
    return record_idc;
}

// Types 14, 15 and 17 without image end after field 5; the others always carry fields 6 to 12.
bool shortWithoutImage(std::int32_t record_type)
{
    return recordTypeFacts(record_type)->new_record_short_without_image;
}

// Fields 6, 7 and 11: every tagged image type but 99.
bool hasImageFormatFields(std::int32_t record_type)
{
    return recordTypeFacts(record_type)->image_format_fields;
}

// Builds the tagged text of a new record, each field being its tag plus value, joined by GS. Types
// without the image format fields get fields 2 to 5 and an empty 999. Short types without an image
// stop after field 5. The rest get fields 6 to 12 with width, height and compression name, and an
// empty 999 only when an image follows.
QByteArray newTaggedBody(std::int32_t record_type, std::int32_t idc, bool with_image, const QByteArray& compression_name,
                         std::int32_t width, std::int32_t height)
{
    auto field = [record_type](std::int32_t number, const QByteArray& value) {
        return fieldTag(record_type, number) + value;
    };
    // Fields 3 to 5 are written empty; field 2 holds the IDC as text.
    QByteArray body = field(2, idcFieldText(idc)) + kGS + field(3, {}) + kGS + field(4, {}) + kGS + field(5, {});
    if (!hasImageFormatFields(record_type))
        return body + kGS + field(999, {});
    // A short type with no image also gets no field 999.
    if (shortWithoutImage(record_type) && !with_image)
        return body;
    body += kGS + field(6, QByteArray::number(width)) + kGS + field(7, QByteArray::number(height)) + kGS +
            field(8, {}) + kGS + field(9, {}) + kGS + field(10, {}) + kGS + field(11, compression_name) + kGS +
            field(12, {});
    // Field 999 ends the body with an empty value, since the image bytes are inserted right after
    // the body by the caller.
    if (with_image)
        body += kGS + field(999, {});
    return body;
}

// Same return and replace-or-append rule as the binary builder. Here the compression travels as
// text in field 11, and with_image depends only on the pointer, so null data with a positive
// length still means no image.
std::int32_t buildTaggedRecord(std::int32_t record_type, std::int32_t idc, const std::uint8_t* image_data,
                               std::int64_t image_data_length, const QByteArray& compression_name, std::int32_t width,
                               std::int32_t height)
{
    if (!requireLoadedFile())
        return kEditRefused;
    const RecordLibrary& lib = library();
    const bool with_image = image_data != nullptr;
    if (!with_image || image_data_length < 0)
        image_data_length = 0;
    // The name becomes field 11's text, where an FS or GS byte would break the record's field
    // structure.
    if (holdsRecordOrFieldSeparator(compression_name)) {
        showLibraryError(QStringLiteral("Error: Type-%1 record field value must not contain the separators FS or GS.\r\n"
                                        "Unable to Insert Type%1 Record")
                             .arg(record_type));
        return kEditRefused;
    }
    const auto old_bytes = loadedBytes();
    const auto file_length = static_cast<std::int64_t>(old_bytes.size());
    const std::span<const std::uint8_t> image(image_data, static_cast<std::size_t>(image_data_length));
    BufferSplice splice(old_bytes);

    if (idc >= 0 && contentFieldLists(lib.type1_record.cnt, record_type, idc)) {
        const std::int32_t index = findRecordIndexByIdc(record_type, idc);
        // A record that is not a TaggedImageRecord fails the cast and is reported exactly as a
        // missing one.
        const auto* record = index < 0 ? nullptr : dynamic_cast<const TaggedImageRecord*>(recordAt(record_type, index));
        if (!record) {
            showLibraryError(recordNotFoundMessage(record_type, idc));
            return kEditRefused;
        }
        // Every other field of the record stays as it is.
        std::vector<FieldChange> changes;
        // Width, height and compression are rewritten only where the type has those fields and
        // where it is not a short type left without an image.
        if (hasImageFormatFields(record_type) && (with_image || !shortWithoutImage(record_type))) {
            changes.push_back({6, QByteArray::number(width), {}, false});
            changes.push_back({7, QByteArray::number(height), {}, false});
            changes.push_back({11, compression_name, {}, false});
        }
        // Types without image format fields always get 999 set, to an empty span when there is no
        // image. Image-format types without an image get the change with its last flag set
        // instead.
        if (with_image || !hasImageFormatFields(record_type))
            changes.push_back({999, {}, image, false});
        else
            changes.push_back({999, {}, {}, true});
        QString fault;
        // On failure spliceRecordFields fills fault with the reason, which is shown as damage to
        // the record.
        if (!spliceRecordFields(recordView(*record), changes, splice, fault)) {
            showLibraryError(damagedRecordMessage(record_type, fault));
            return kEditRefused;
        }
        if (!commitEdit(splice, record_type))
            return kEditRefused;
        return idc;
    }

    // The append path: spliceNewContentEntry writes the content entry and sets new_idc before the
    // body, which carries that IDC, is built.
    std::int32_t new_idc = 0;
    if (!spliceNewContentEntry(record_type, splice, new_idc))
        return kEditRefused;
    const QByteArray body = newTaggedBody(record_type, new_idc, with_image, compression_name, width, height);
    // The length given to the head counts the body, the image and one byte more, for the single FS
    // inserted next at the same end offset.
    splice.insert(file_length, newTaggedRecordHead(record_type, body.size() + image_data_length + 1) + body, image);
    splice.insert(file_length, QByteArray(1, kFS));
    if (!commitEdit(splice, record_type))
        return kEditRefused;
    return new_idc;
}

}  // namespace

// Types 3 to 8 take the binary path with a numeric compression code.
std::int32_t buildType3Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, std::int32_t code,
                              std::int32_t width, std::int32_t height)
{
    return buildBinaryRecord(3, idc, data, n, code, width, height);
}
std::int32_t buildType4Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, std::int32_t code,
                              std::int32_t width, std::int32_t height)
{
    return buildBinaryRecord(4, idc, data, n, code, width, height);
}
std::int32_t buildType5Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, std::int32_t code,
                              std::int32_t width, std::int32_t height)
{
    return buildBinaryRecord(5, idc, data, n, code, width, height);
}
std::int32_t buildType6Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, std::int32_t code,
                              std::int32_t width, std::int32_t height)
{
    return buildBinaryRecord(6, idc, data, n, code, width, height);
}
std::int32_t buildType7Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, std::int32_t code,
                              std::int32_t width, std::int32_t height)
{
    return buildBinaryRecord(7, idc, data, n, code, width, height);
}
std::int32_t buildType8Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, std::int32_t code,
                              std::int32_t width, std::int32_t height)
{
    return buildBinaryRecord(8, idc, data, n, code, width, height);
}

// Types 10 to 17 and 99 take the tagged path with the compression given as a name.
std::int32_t buildType10Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, const QByteArray& name,
                               std::int32_t width, std::int32_t height)
{
    return buildTaggedRecord(10, idc, data, n, name, width, height);
}
std::int32_t buildType13Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, const QByteArray& name,
                               std::int32_t width, std::int32_t height)
{
    return buildTaggedRecord(13, idc, data, n, name, width, height);
}
std::int32_t buildType14Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, const QByteArray& name,
                               std::int32_t width, std::int32_t height)
{
    return buildTaggedRecord(14, idc, data, n, name, width, height);
}
std::int32_t buildType15Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, const QByteArray& name,
                               std::int32_t width, std::int32_t height)
{
    return buildTaggedRecord(15, idc, data, n, name, width, height);
}
std::int32_t buildType16Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, const QByteArray& name,
                               std::int32_t width, std::int32_t height)
{
    return buildTaggedRecord(16, idc, data, n, name, width, height);
}
std::int32_t buildType17Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, const QByteArray& name,
                               std::int32_t width, std::int32_t height)
{
    return buildTaggedRecord(17, idc, data, n, name, width, height);
}
std::int32_t buildType99Record(std::int32_t idc, const std::uint8_t* data, std::int64_t n, const QByteArray& name,
                               std::int32_t width, std::int32_t height)
{
    return buildTaggedRecord(99, idc, data, n, name, width, height);
}

}  // namespace record_library
