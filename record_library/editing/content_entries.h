#pragma once
// Internal to record editing: the Type-1 content field entries an edit adds or changes, spliced
// into the Type-1 record.

#include "record_library/editing/splice.h"

#include <QByteArray>

#include <cstdint>

namespace record_library {

// Adds to splice the Type-1 record with one more content field entry of record_type; new_idc
// receives the IDC it lists. False, reported, when no entry can be made.
bool spliceNewContentEntry(std::int32_t record_type, BufferSplice& splice, std::int32_t& new_idc);

// Adds to splice the Type-1 record with the content field entry (record_type, old_idc) listing
// new_idc_text instead. False, reported, when the text is no IDC, another record of the type
// already has it, or the entry is not there.
bool spliceContentEntryIdc(std::int32_t record_type, std::int32_t old_idc, const QByteArray& new_idc_text,
                           BufferSplice& splice);

}  // namespace record_library
