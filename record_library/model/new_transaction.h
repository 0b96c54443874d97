#pragma once
// A new transaction (one default Type-1 record dated today) and saving the loaded file.

#include "record_library/model/whole_file.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace record_library {

// The default Type-1 record: LEN, VER 0300, CNT "1" US "0", TOT, DAT, DAI, ORI, TCN, NSR and NTR
// 19.69; 97 bytes with three-digit tags, 87 with two-digit tags ("1.01:").
std::vector<std::uint8_t> defaultType1Record(bool two_digit_tags, const QDate& date);

// The Type-1 field setter's refusal of a field number (LEN, CNT, or one beyond the Type-1 grid).
QString type1FieldNumberInvalidMessage(std::int32_t field_number);

// Makes the default record dated `today` the loaded file and parses it; 1, or 0 (reported) when
// it cannot be made the loaded file, which then stays as it was. Without a DAT row in the Type-1
// grid (5 rows or fewer) the date cannot be set: the record keeps its placeholder date and the
// setter's refusal of field 5 is reported.
std::int32_t createNewNistFile(const QDate& today);
// The same with the local clock's date.
std::int32_t createNewNistFile();

// Writes the loaded file byte for byte, through a temporary file that replaces the target only
// when the whole write succeeded; 1, or 0 (reported) with any old file left untouched. The folder
// is created when missing; a path without a folder part is refused.
std::int32_t saveNistFile(const QString& path);

}  // namespace record_library
