#pragma once
// Internal to record editing: the Type-1 content field (CNT) as the editors see it.
//
// The entries are found the way the parse walks them (digits gathered, US ends the type, RS or
// the end ends the IDC, other bytes skipped, an entry without US keeps the type of the one before),
// so "listed" means the same thing to an edit and to the next parse. The editors never rebuild
// entries they do not change: the new CNT value is the old bytes with the Type-1 count rewritten
// and the new entry appended.

#include "record_library/model/record_types.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace record_library {

struct ContentEntry {
    std::int64_t record_type = -1;  // -1 when the type item holds no number
    QByteArray type_text;           // the type item's digits
    std::int64_t idc = -1;          // -1 when the IDC item holds no number
    // Offsets inside the CNT value of the IDC item's bytes (all bytes between its US and its RS).
    qsizetype idc_begin = 0;
    qsizetype idc_end = 0;
};

std::vector<ContentEntry> contentEntries(const QByteArray& cnt);

struct NewContentEntry {
    std::int32_t idc = 0;  // the IDC the new record gets
    QByteArray cnt;        // the whole new CNT value, without its separator
    // Texts the walk reported (unknown record types), in order.
    std::vector<QString> messages;
};

// Whether the content field lists (record_type, idc).
bool contentFieldLists(const QByteArray& cnt, std::int64_t record_type, std::int64_t idc);

// The CNT value with one more entry of record_type under the next IDC: the highest IDC listed
// (Type-12 entries and unknown types not counted) plus one, 0 when none is. Nothing when that IDC
// would not fit an int32. new_idc_text gives the new entry's IDC as written (a leading zero under
// the double-digit option); the stored entries keep their form.
std::optional<NewContentEntry> contentFieldWithNewEntry(const QByteArray& cnt, std::int32_t record_type,
                                                        QByteArray (*new_idc_text)(std::int32_t idc));

// The CNT value with the IDC item of the first entry (record_type, old_idc) replaced by new_idc_text;
// nothing when no entry lists the pair.
std::optional<QByteArray> contentFieldWithIdcChanged(const QByteArray& cnt, std::int64_t record_type,
                                                     std::int64_t old_idc, const QByteArray& new_idc_text);

}  // namespace record_library
