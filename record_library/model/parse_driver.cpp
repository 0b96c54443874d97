// Loading a transaction file, the reset, and the walk of the Type-1 content field.

#include "record_library/model/parser_internal.h"

#include "codec/files/whole_file_read.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/whole_file.h"

#include <algorithm>
#include <utility>


namespace record_library {

using namespace detail;

namespace {

// The room a block is given for a file of `length` bytes: the spare byte goes on without a second
// block, and small files all fit one block, so that files read one after the other (a batch) do
// not make a new block each time one is larger than the last.
std::size_t blockSizeFor(std::size_t length)
{
    constexpr std::size_t kSmallestBlock = std::size_t{1} << 20;
    return std::max(length + 1, kSmallestBlock);
}

// A transaction file begins with a Type-1 tag: at most two digits reading 1, ".", a field number, ":".
bool beginsWithType1Tag(std::span<const std::uint8_t> data)
{
    std::size_t i = 0;
    QByteArray type;
    while (i < data.size() && i < 2 && data[i] != '.')
        type += static_cast<char>(data[i++]);
    if (integerOr(type, -1) != 1 || i >= data.size() || data[i] != '.')
        return false;
    ++i;
    QByteArray field;
    while (i < data.size() && field.size() < 10 && data[i] != ':')
        field += static_cast<char>(data[i++]);
    return integerOr(field, -1) != -1 && i < data.size() && data[i] == ':';
}

// Types 12, 18 to 22 and 98 get no objects, but their bytes must not be read as the next record:
// step over them by LEN, taking the IDC for the content-field check.
std::int32_t skipRecordByLength(std::int32_t record_type)
{
    RecordLibrary& lib = library();
    OpenedRecord opened;
    if (const std::int32_t failed = openTaggedRecord(record_type, reportAtEnd, opened))
        return failed;
    const std::int64_t record_start = opened.record_start;
    const LengthField& length = opened.length;
    {
        const ScopedReadLimit record_limit(clampedRecordEnd(record_start, length.len));
        bool ended = length.value.ended_by_fs;
        while (!ended) {
            getTagInfo(lib.tag_tf);
            if (lib.tag_tf[0] != record_type)
                break;
            const std::int32_t field = lib.tag_tf[1];
            if (field == 999)
                break;  // image bytes: nothing to look for in them
            const FieldValue value = readFieldValue();
            ended = value.ended_by_fs;
            if (field == 2) {
                lib.current_idc = value.bytes();
                break;
            }
        }
    }
    lib.position_in_buffer = clampedRecordEnd(record_start, length.len);
    return 0;
}

std::int32_t readRecordOfType(std::int32_t record_type)
{
    switch (record_type) {
    case 2: return readType2Record();
    case 3: return readType3Record();
    case 4: return readType4Record();
    case 5: return readType5Record();
    case 6: return readType6Record();
    case 7: return readType7Record();
    case 8: return readType8Record();
    case 9: return readType9Record();
    case 10: return readType10Record();
    case 11: return readType11Record();
    case 13: return readType13Record();
    case 14: return readType14Record();
    case 15: return readType15Record();
    case 16: return readType16Record();
    case 17: return readType17Record();
    case 99: return readType99Record();
    case 12:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 98: return skipRecordByLength(record_type);
    default: return 0;
    }
}

// The one message about a record that the file ends inside, naming it and what of it is there.
void reportCutRecord(std::int32_t record_type, const QByteArray& idc)
{
    const RecordLibrary& lib = library();
    const RecordLibrary::CutRecord& cut = *lib.cut_record;
    const std::int64_t held = std::max<std::int64_t>(lib.buffer_length - cut.record_start, 0);
    if (cut.len < 0) {
        showLibraryError(QStringLiteral("Error: the NIST file ends inside the Type-%1 record, IDC = %2, before its length "
                                        "(LEN) is complete: %3 of its bytes are there.")
                             .arg(record_type)
                             .arg(latin1(idc))
                             .arg(held));
        return;
    }
    showLibraryError(QStringLiteral("Error: Type-%1 record length (LEN) = %2 reaches past the end of the NIST file.\r\n"
                                    "The Type-%1 record, IDC = %3, is cut off: %4 of its %2 bytes are there.")
                         .arg(record_type)
                         .arg(cut.len)
                         .arg(latin1(idc))
                         .arg(held));
}

// The object the reader made of the record the file ends inside, when it listed one, takes the
// IDC the messages give.
void nameCutRecordObject(std::int32_t record_type)
{
    RecordLibrary& lib = library();
    const std::int32_t index = lib.parsed_record_count[record_type] - 1;
    Record* record = index >= 0 ? recordAt(record_type, index) : nullptr;
    if (record && record->record_start == lib.cut_record->record_start)
        record->idc = lib.cut_record->idc;
}

// One entry of the content field; false ends the parse.
bool handleContentEntry(const QByteArray& type_item, const QByteArray& idc_item)
{
    RecordLibrary& lib = library();
    // The file ended inside an earlier record: it does not hold this one, and that was said.
    if (lib.cut_record)
        return false;
    std::int32_t result = 0;
    std::int64_t type = -1;
    if (!parseDecimal(type_item, type))
        type = -1;
    const auto record_type = static_cast<std::int32_t>(type);
    const QString stopped_here = QStringLiteral("Record Type = %1, IDC = %2").arg(latin1(type_item), latin1(idc_item));
    if (record_type == 1) {
        lib.record_present.set(1, 1);
    } else if (isKnownRecordType(record_type)) {
        lib.record_present.set(record_type, 1);
        result = readRecordOfType(record_type);
    } else {
        showLibraryError(QStringLiteral("Error: Unknown Record Type (%1) found in NIST file.").arg(latin1(type_item)));
    }
    // Result 2: no record was read, so current_idc is the last record's; a cut record may end before its IDC.
    const bool idc_read = result != 2 && !(lib.cut_record && lib.current_idc.isEmpty());
    if (lib.cut_record) {
        // A cut-off record shows what it has, but a record appended by an edit would be read as
        // its missing tail: the file stops there for editing.
        if (lib.parse_stopped_at.isEmpty())
            lib.parse_stopped_at = stopped_here;
        lib.cut_record->record_type = record_type;
        lib.cut_record->idc = idc_read ? lib.current_idc : idc_item;
        // A record object made of it names it as the messages do: a part of its IDC is no IDC.
        if (!idc_read && result != 2)
            nameCutRecordObject(record_type);
        reportCutRecord(record_type, lib.cut_record->idc);
    }
    if (record_type != 1 && idc_read) {
        const std::int32_t listed_idc = integerOr(idc_item, 0);
        const std::int32_t record_idc = integerOr(lib.current_idc, 1);
        if (listed_idc != record_idc)
            showLibraryError(QStringLiteral("Error: Record Type-%1 Image designation character (IDC) = %2\r\n"
                                            "does not match IDC specified in\r\n"
                                            "Type-1 record File content (CNT) field where IDC = %3")
                                 .arg(latin1(type_item), latin1(lib.current_idc), latin1(idc_item)));
    }
    if (result != 0) {
        if (lib.parse_stopped_at.isEmpty())
            lib.parse_stopped_at = stopped_here;
        // A cut record was reported as such; the rest of the file is not there to decode.
        if (!lib.cut_record)
            showLibraryError(QStringLiteral("Error: unable to decode Record Type = %1, IDC = %2\r\nExiting...")
                                 .arg(latin1(type_item), latin1(idc_item)));
        return false;
    }
    return true;
}

// Makes checked bytes the loaded file and parses them; the replaced block is kept for the next load.
std::int32_t loadNistBlock(ByteBlock bytes)
{
    RecordLibrary& lib = library();
    if (!lib.library_initialised)
        initRecordLibrary();
    ByteBlock replaced;
    if (!replaceBuffer(std::move(bytes), replaced))
        return 0;
    lib.spare_block = std::move(replaced);
    setCreateObjectsFlags(1);
    parseAllRecords();
    return 1;
}

}  // namespace

std::int32_t readNistFile(const QString& path)
{
    RecordLibrary& lib = library();
    const auto refuse = [&path](const QString& reason) {
        showLibraryError(unableToReadText(reason, path));
        return 0;
    };
    if (path.isEmpty())
        return refuse(unreadableFileReason(codec::ReadFailure::NotFound));
    // Read into a block of its own first: a failed read leaves the loaded file as it was. The
    // block the last load replaced is reused; what it grows by is read over, not zeroed first.
    ByteBlock data = std::exchange(lib.spare_block, {});
    const codec::WholeFileRead read =
        codec::read_whole_file(nativeFileName(path).constData(), kMaxTransactionFileLength, [&data](std::size_t length) {
            if (data.capacity() < length + 1)
                data.clear();  // too small: nothing of it to keep
            data.reserve(blockSizeFor(length));
            data.resize(length);
            return data.data();
        });
    if (!read.ok())
        lib.spare_block = std::move(data);
    switch (read.failure) {
    case codec::ReadFailure::None:
        break;
    case codec::ReadFailure::NotFound:
    case codec::ReadFailure::Folder:
    case codec::ReadFailure::DanglingLink:
    case codec::ReadFailure::LinkLoop:
    case codec::ReadFailure::NotAccessible:
    case codec::ReadFailure::NotRegular:
        return refuse(unreadableFileReason(read.failure));
    case codec::ReadFailure::TooLarge:
        return refuse(QStringLiteral("Error: file too large (%1 bytes).").arg(read.size));
    case codec::ReadFailure::NoMemory:
        showLibraryError(QStringLiteral("Error: malloc for buffer failed"));
        return 0;
    case codec::ReadFailure::ShortRead:
        return refuse(QStringLiteral("Error: file could not be read completely (%1 of %2 bytes).")
                          .arg(read.read)
                          .arg(read.size));
    }
    if (!beginsWithType1Tag(data)) {
        lib.spare_block = std::move(data);
        return refuse(QStringLiteral("Error: not a NIST file: it does not begin with a Type-1 record."));
    }
    lib.file_size = read.size;
    return loadNistBlock(std::move(data));
}

std::int32_t loadNistBuffer(std::span<const std::uint8_t> data)
{
    RecordLibrary& lib = library();
    if (!lib.library_initialised)
        initRecordLibrary();
    if (static_cast<std::int64_t>(data.size()) > kMaxTransactionFileLength) {
        showLibraryError(QStringLiteral("Error: NIST file is too large (%1 bytes); at most %2 bytes can be read.")
                             .arg(static_cast<qint64>(data.size()))
                             .arg(kMaxTransactionFileLength));
        return 0;
    }
    if (!beginsWithType1Tag(data)) {
        showLibraryError(QStringLiteral("Error: not a NIST file: the data does not begin with a Type-1 record."));
        return 0;
    }
    ByteBlock copy = std::exchange(lib.spare_block, {});
    try {
        copy.clear();
        // Only the room the bytes need: the spare is often an edit's exact-size block, and a
        // smallest-block-sized new one for every small buffer costs more than it saves.
        copy.reserve(data.size() + 1);
        copy.resize(data.size());
        std::copy(data.begin(), data.end(), copy.begin());
    } catch (const std::bad_alloc&) {
        showLibraryError(QStringLiteral("Error: malloc for buffer failed"));
        return 0;
    }
    return loadNistBlock(std::move(copy));
}

void clearRecordData()
{
    RecordLibrary& lib = library();
    lib.current_idc.clear();
    lib.parse_stopped_at.clear();
    lib.cut_record.reset();
    lib.type9_minutiae_parsed = 0;
    lib.read_inserted_image_size = 1;
    lib.position_in_buffer = 0;

    lib.record_present.set(1, 0);
    lib.type1_record = T_T1{};
    lib.type1_field_grid.clearValues();

    for (std::int32_t type : kRecordTypes) {
        if (type == 1)
            continue;
        lib.record_present.set(type, 0);
        lib.parsed_record_count.set(type, 0);
        const bool rebuild = lib.create_record_objects[type] == 1;
        const bool listed = visitRecordList(lib, type, [&](auto& list) {
            using Object = typename std::remove_reference_t<decltype(list)>::value_type::element_type;
            if (rebuild) {
                list.clear();
                currentRecordSlot<Object>(lib.current_record) = nullptr;
                return;
            }
            // Kept objects are refilled by the parse; until then none may point into a buffer that
            // has been replaced.
            if constexpr (std::is_base_of_v<ImageRecord, Object>) {
                for (auto& record : list) {
                    record->image_data = nullptr;
                    record->image_data_length = 0;
                }
            }
        });
        // Types without objects have nothing decoded to keep.
        if (recordTypeFacts(type)->has_images_decoded_flag && (!listed || rebuild))
            lib.images_decoded.set(type, 0);
    }

    lib.cached_fields_text.clear();
    lib.cached_fields_text_length = 0;
    lib.cached_fields_text_type = -1;
    lib.cached_fields_text_idc = -1;
    lib.cached_image_data = nullptr;
    lib.cached_image_data_length = 0;
    lib.cached_image_type = -1;
    lib.cached_image_idc = -1;
}

void releaseLoadedFile()
{
    RecordLibrary& lib = library();
    setCreateObjectsFlags(1);  // no record object outlives the bytes it points into
    clearRecordData();
    ByteBlock released = std::exchange(lib.buffer, {});
    lib.buffer_length = 0;
    if (released.capacity() > lib.spare_block.capacity())
        lib.spare_block = std::move(released);
}

void parseAllRecords()
{
    RecordLibrary& lib = library();
    if (!lib.library_initialised)
        initRecordLibrary();
    clearRecordData();
    const std::int32_t type1_result = readType1Record();
    // A Type-1 field number beyond the grid is reported and skipped; it does not end the parse.
    if (type1_result != 0 && type1_result != 4) {
        lib.parse_stopped_at = QStringLiteral("Record Type = 1");
        setCreateObjectsFlags(0);
        return;
    }
    lib.record_present.set(1, 1);

    const QByteArray cnt = lib.type1_record.cnt;
    QByteArray type_item;
    QByteArray idc_item;
    QByteArray accumulator;
    for (qsizetype i = 0; i < cnt.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(cnt[i]);
        bool entry = false;
        if (byte == unit_separator) {
            type_item = accumulator;
            accumulator.clear();
        } else if (byte == record_separator) {
            idc_item = accumulator;
            accumulator.clear();
            entry = true;
        } else {
            if (byte >= '0' && byte <= '9')
                accumulator += static_cast<char>(byte);
            if (i == cnt.size() - 1) {
                idc_item = accumulator;
                accumulator.clear();
                entry = true;
            }
        }
        if (entry && !handleContentEntry(type_item, idc_item))
            return;
    }
    setCreateObjectsFlags(0);
}

}  // namespace record_library
