#include "record_library/model/new_transaction.h"

#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"

#include <QDir>

#include <new>
#include <string>

namespace record_library {

namespace {

// Placeholder date of the default record; kept when the Type-1 grid has no row for DAT.
constexpr const char* kPlaceholderDate = "20081231";
constexpr std::int32_t kDateFieldNumber = 5;

QString notLoadedMessage()
{
    return QStringLiteral("Error: NIST file is not yet created or read.\r\nPlease create or read NIST file at first.");
}

QString invalidFilenameMessage() { return QStringLiteral("Error: invalid filename for file saving."); }

// The folder part of a path: up to and including its last "/". A backslash or ':' is part of a
// name here ("c:d.an2" is one file, not a drive or a folder "c:").
QString folderPart(const QString& path)
{
    const qsizetype last = path.lastIndexOf(u'/');
    return last < 0 ? QString() : path.left(last + 1);
}

}  // namespace

QString type1FieldNumberInvalidMessage(std::int32_t field_number)
{
    return QStringLiteral("Error: Type-1 record with record_field_number := %1 is invalid.\r\n"
                          "Unable to Insert Type-1 Record")
        .arg(field_number);
}

std::vector<std::uint8_t> defaultType1Record(bool two_digit_tags, const QDate& date)
{
    const std::string date_text = date.isValid() && date.year() >= 1 && date.year() <= 9999
                                      ? date.toString(QStringLiteral("yyyyMMdd")).toStdString()
                                      : kPlaceholderDate;
    const char gs = kGS;
    const char us = kUS;
    const char fs = kFS;
    auto tag = [two_digit_tags](int field) {
        std::string number = std::to_string(field);
        number.insert(0, (two_digit_tags ? 2 : 3) - number.size(), '0');
        return "1." + number + ":";
    };
    std::string rest;
    rest += tag(2) + "0300" + gs;
    rest += tag(3) + "1" + us + "0" + gs;
    rest += tag(4) + gs;
    rest += tag(5) + date_text + gs;
    rest += tag(7) + gs;
    rest += tag(8) + gs;
    rest += tag(9) + gs;
    rest += tag(11) + "19.69" + gs;
    rest += tag(12) + "19.69" + fs;
    // LEN counts its own digits: with 2 digits the record is 97 or 87 bytes.
    const std::string len_tag = tag(1);
    std::size_t length = len_tag.size() + 2 + 1 + rest.size();
    const std::string record = len_tag + std::to_string(length) + gs + rest;
    return {record.begin(), record.end()};
}

std::int32_t createNewNistFile(const QDate& today)
{
    auto& lib = library();
    if (!lib.library_initialised)
        initRecordLibrary();

    const bool two_digit_tags = lib.type1_record_1_01 != 0 || lib.type1_record_1_01_IDC_double_digit != 0;
    // Without a DAT row the date cannot be set, so the placeholder stays.
    const bool has_date_row = lib.type1_record_number_of_fields > kDateFieldNumber;
    const QDate date = has_date_row ? today : QDate();
    std::vector<std::uint8_t> record;
    try {
        record = defaultType1Record(two_digit_tags, date);
    } catch (const std::bad_alloc&) {
        showLibraryError(QStringLiteral("Error: malloc for buffer failed"));
        return 0;
    }
    // Loaded like any file: the open transaction stays unless the new bytes are in place.
    if (loadNistBuffer(record) != 1)
        return 0;
    if (!has_date_row)
        showLibraryError(type1FieldNumberInvalidMessage(kDateFieldNumber));
    return 1;
}

std::int32_t createNewNistFile() { return createNewNistFile(QDate::currentDate()); }

std::int32_t saveNistFile(const QString& path)
{
    auto& lib = library();
    if (lib.buffer_length < 1) {
        showLibraryError(notLoadedMessage());
        return 0;
    }
    clearLibraryError();

    const QString folder = folderPart(path);
    if (folder.isEmpty() || (!QDir(folder).exists() && !QDir().mkpath(folder))) {
        showLibraryError(invalidFilenameMessage());
        return 0;
    }

    const FileWriteResult written = writeWholeFile(
        path, std::span<const std::uint8_t>(lib.buffer.data(), static_cast<std::size_t>(lib.buffer_length)));
    if (!written.written) {
        showLibraryError(QStringLiteral("Error: unable to save file:\r\n") + path + QStringLiteral("\r\n") +
                         written.reason);
        return 0;
    }
    return 1;
}

}  // namespace record_library
