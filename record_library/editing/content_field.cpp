/*
 * Reads and rewrites the Type-1 content field as raw bytes. contentEntries walks the value once
 * and records each entry's type, its IDC and the byte range of its IDC item. The other functions
 * build on that list. One looks up a (type, IDC) pair, one appends an entry for a new record and
 * updates the Type-1 count, and one swaps the bytes of a single IDC item.
 */
#include "record_library/editing/content_field.h"

#include "record_library/editing/splice.h"
#include "record_library/model/transaction_format.h"

#include <algorithm>
#include <limits>

namespace record_library {

namespace {

// Only digits reach this function, because the walk keeps nothing else. Empty text, or more than
// 18 digits, gives -1, so the sum cannot pass int64.
std::int64_t numberOf(const QByteArray& digits)
{
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    std::int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Counted towards the next IDC: every known type but Type-1 (its entry holds the count) and
// Type-12, whose IDCs the standard leaves to other numbering.
bool idcCounted(std::int64_t record_type)
{
    return isKnownRecordType(record_type) && record_type != 1 && record_type != 12;
}

}  // namespace

std::vector<ContentEntry> contentEntries(const QByteArray& cnt)
{
    std::vector<ContentEntry> entries;
    QByteArray accumulator;
    QByteArray type_item;
    qsizetype item_begin = 0;
    // Closes one entry. Its IDC is what the accumulator holds, and its range runs from just after
    // the US, or the previous RS, up to item_end.
    auto finish = [&](qsizetype item_end) {
        ContentEntry entry;
        entry.type_text = type_item;
        entry.record_type = numberOf(type_item);
        entry.idc = numberOf(accumulator);
        entry.idc_begin = item_begin;
        entry.idc_end = item_end;
        // Two separators in a row give no entry (the parse finds no type for it either).
        if (!type_item.isEmpty())
            entries.push_back(entry);
        accumulator.clear();
    };
    for (qsizetype i = 0; i < cnt.size(); ++i) {
        const char byte = cnt[i];
        if (byte == kUS) {
            // The type item is whatever digits came before the US. A second US in one entry
            // overwrites it.
            type_item = accumulator;
            accumulator.clear();
            item_begin = i + 1;
        } else if (byte == kRS) {
            finish(i);
            // type_item is not cleared here, so an entry without its own US keeps the previous
            // type.
            item_begin = i + 1;
        } else {
            // Non-digit bytes are skipped for the number but still fall inside the IDC range, so a
            // replace covers them too.
            if (byte >= '0' && byte <= '9')
                accumulator += byte;
            // The last entry has no closing RS and ends at the end of the value. For example, "1
            // US 2 RS 4 US 01" gives (1, 2) and (4, 1).
            if (i == cnt.size() - 1)
                finish(i + 1);
        }
    }
    return entries;
}

bool contentFieldLists(const QByteArray& cnt, std::int64_t record_type, std::int64_t idc)
{
    for (const ContentEntry& entry : contentEntries(cnt)) {
        // The idc >= 0 test stops an item with no digits (-1) from matching a search for -1.
        if (entry.record_type == record_type && entry.idc == idc && entry.idc >= 0)
            return true;
    }
    return false;
}

std::optional<NewContentEntry> contentFieldWithNewEntry(const QByteArray& cnt, std::int32_t record_type,
                                                        QByteArray (*new_idc_text)(std::int32_t idc))
{
    NewContentEntry result;
    std::int64_t highest_idc = -1;
    std::int64_t other_records = 0;
    const ContentEntry* type1_entry = nullptr;
    const std::vector<ContentEntry> entries = contentEntries(cnt);
    for (const ContentEntry& entry : entries) {
        // An unknown type, including one with no digits, is reported and counted among the records
        // but adds no IDC.
        if (!isKnownRecordType(entry.record_type)) {
            result.messages.push_back(QStringLiteral("Error: Unknown Record Type (") +
                                      QString::fromLatin1(entry.type_text) + QStringLiteral(") found in NIST file."));
            ++other_records;
            continue;
        }
        // Only the first Type-1 entry is taken as the count. Later ones are neither counted nor
        // changed.
        if (entry.record_type == 1) {
            if (!type1_entry)
                type1_entry = &entry;
            continue;
        }
        ++other_records;
        if (idcCounted(entry.record_type) && entry.idc > highest_idc)
            highest_idc = entry.idc;
    }
    // With no counted entries the new IDC is 0. With IDCs 0, 1 and 5 it is 6.
    const std::int64_t new_idc = highest_idc + 1;
    if (new_idc > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    result.idc = static_cast<std::int32_t>(new_idc);

    // The Type-1 entry counts the other records; it is the only old entry that changes. A count
    // written with leading zeros keeps its width.
    QByteArray out = cnt;
    if (type1_entry) {
        // The count covers every non-Type-1 entry plus the new one, so three other records give 4.
        QByteArray count = QByteArray::number(other_records + 1);
        const qsizetype old_width = type1_entry->idc_end - type1_entry->idc_begin;
        const QByteArray old_count = cnt.mid(type1_entry->idc_begin, old_width);
        const bool all_digits =
            std::all_of(old_count.begin(), old_count.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Padding applies only when the old count starts with a zero: "03" becoming 4 is written
        // "04", "3" becomes "4", and "09" becoming 10 is written "10".
        if (all_digits && old_count.startsWith('0') && old_width > count.size())
            count = QByteArray(old_width - count.size(), '0') + count;
        out.replace(type1_entry->idc_begin, old_width, count);
    }
    // A separator is added only when the value is non-empty and does not already end in RS.
    if (!out.isEmpty() && !out.endsWith(kRS))
        out += kRS;
    out += QByteArray::number(record_type);
    out += kUS;
    out += new_idc_text(result.idc);
    result.cnt = out;
    return result;
}

std::optional<QByteArray> contentFieldWithIdcChanged(const QByteArray& cnt, std::int64_t record_type,
                                                     std::int64_t old_idc, const QByteArray& new_idc_text)
{
    for (const ContentEntry& entry : contentEntries(cnt)) {
        // Only the first match changes. Its whole IDC byte range, including any skipped bytes, is
        // replaced.
        if (entry.record_type == record_type && entry.idc == old_idc && entry.idc >= 0) {
            QByteArray out = cnt;
            out.replace(entry.idc_begin, entry.idc_end - entry.idc_begin, new_idc_text);
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace record_library
