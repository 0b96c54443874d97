#pragma once
// Reading a transaction file into the library and parsing it into record objects.
//
// readNistFile / loadNistBuffer make bytes the loaded file and parse them; parseAllRecords parses
// the loaded buffer again (record editing calls it after every change, having set
// create_record_objects of the types whose set of records it changed). The readers take the
// record at position_in_buffer; their results: 0 read, 1 the record could not be read where it
// stands (another record type, a bad length), 2 at or past the end of the buffer, 4 a field number
// outside the record's grid (the record itself was read), -1 no reader for the type. A record the
// buffer ends inside is noted (cut_record), not reported: the parse reports it once and stops there.

#include "record_library/model/transaction_format.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace record_library {

// Largest value a tagged reader takes at once; longer values are read to their real separator.
inline constexpr std::int32_t kMaxWordLength = 16383;

// Reads one value at the cursor up to (not over) the first or last byte of terminators, at most
// max_count bytes; word_start_position is left on its first byte.
QByteArray nextWord(const QByteArray& terminators, std::int32_t max_count);
// Reads one tag ("10.999:") at the cursor into tag; 1 on success (also, with both numbers -1,
// when fewer than three bytes are left), 0 when a part is no number.
std::int32_t getTagInfo(std::array<std::int32_t, 2>& tag);
// Decimal text of a hexadecimal number, 32-bit wrapping, read as signed.
QByteArray hexToDecimalString(const QByteArray& hex);

// Reads a file from disk and loads it; 1, or 0 when it cannot be read or is no transaction file
// (the loaded file then stays as it was).
std::int32_t readNistFile(const QString& path);
// Takes a copy of the bytes as the loaded file and parses it; 1, or 0 when the bytes cannot be
// the loaded file (too large, or not beginning with a Type-1 record; the loaded file then stays).
std::int32_t loadNistBuffer(std::span<const std::uint8_t> data);
// Lets go of the loaded file and its records, keeping its block for the next read: a batch, which
// needs no file after its export, then reads every file into one block instead of two.
void releaseLoadedFile();
// Parses the loaded buffer: Type-1 record, then every record its content field lists.
void parseAllRecords();
// The reset before a parse (see create_record_objects).
void clearRecordData();

// Readers.
std::int32_t readType1Record();
std::int32_t readType2Record();
std::int32_t readType3Record();
std::int32_t readType4Record();
std::int32_t readType5Record();
std::int32_t readType6Record();
std::int32_t readType7Record();
std::int32_t readType8Record();
std::int32_t readType9Record();
std::int32_t readType10Record();
std::int32_t readType11Record();
std::int32_t readType12Record();
std::int32_t readType13Record();
std::int32_t readType14Record();
std::int32_t readType15Record();
std::int32_t readType16Record();
std::int32_t readType17Record();
std::int32_t readType18Record();
std::int32_t readType99Record();

// Decimal integer of a whole text (optional sign, digits only), or nothing.
bool parseDecimal(QByteArrayView text, std::int64_t& value);
// Integer value of a text as the IDC comparisons take it: the number, or fallback when none.
std::int32_t integerOr(QByteArrayView text, std::int32_t fallback);

}  // namespace record_library
