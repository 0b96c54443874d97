/*
 * Runs one fixed series of edits on whatever transaction is loaded: Type-1 fields by number and by
 * name, tagged fields and IDCs of several record types, binary header fields, appended and
 * replaced image records, a new Type-2 record and an empty Type-17 import. The seed only picks
 * field numbers and values, so different seeds touch different fields in the same order. Before
 * each edit the loaded bytes are copied. The observer gets that copy with the result and whether
 * it counts as a refusal: kEditRefused for calls that return an IDC, 0 for the others.
 */
#include "edit_script.h"

#include "record_library/editing/record_editing.h"
#include "record_library/model/record_library.h"

#include <string>

namespace editing_test {

using namespace record_library;

namespace {

// Only the first buffer_length bytes of the buffer count as the file.
std::vector<std::uint8_t> loaded()
{
    const RecordLibrary& lib = library();
    return {lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length};
}

// The IDC of the first record of a type, or 1.
std::int32_t firstIdc(std::int32_t record_type)
{
    // A type with no record falls back to IDC 1, so its edits still run, aimed at IDC 1.
    const Record* record = recordListCount(record_type) > 0 ? recordAt(record_type, 0) : nullptr;
    return record ? integerOr(record->idc, 1) : 1;
}

}  // namespace

void runEditScript(std::uint32_t seed, const EditObserver& observe)
{
    static const std::string picture(64, '\x7f');
    const auto* data = reinterpret_cast<const std::uint8_t*>(picture.data());
    auto run = [&](const char* what, bool idc_result, const std::function<std::int32_t()>& edit) {
        const auto before = loaded();
        const std::int32_t result = edit();
        observe(what, result, idc_result ? result == kEditRefused : result == 0, before);
    };
    const QByteArray value = QByteArray::number(seed % 1000);
    run("Type-1 field", false, [&] { return setRecordField(1, -1, 4 + static_cast<std::int32_t>(seed % 12), {}, value); });
    run("Type-1 by name", false, [&] { return setRecordField(1, -1, -1, "TCN", value + value); });
    for (const std::int32_t type : {2, 9, 10, 13, 14, 15, 16, 17, 99}) {
        const std::int32_t idc = firstIdc(type);
        run("tagged field", type == 2, [&] { return setRecordField(type, idc, 3 + static_cast<std::int32_t>(seed % 30), {}, value); });
        run("tagged IDC", type == 2, [&] { return setRecordField(type, idc, 2, {}, QByteArray::number(40 + seed % 50)); });
    }
    for (const std::int32_t type : {3, 4, 5, 6, 7, 8}) {
        const std::int32_t idc = firstIdc(type);
        run("binary field", false, [&] { return setRecordField(type, idc, -1, "HLL", value); });
        run("binary FGP", false, [&] { return setRecordField(type, idc, 4, {}, "1,2"); });
    }
    for (const std::int32_t type : {4, 7, 10, 14, 99}) {
        run("new record", true, [&] { return insertImageRecord(type, -1, data, picture.size(), "NONE", -1, 8, 8); });
        run("replaced record", true,
            [&] { return insertImageRecord(type, firstIdc(type), data, picture.size() / 2, "NONE", -1, 4, 8); });
    }
    run("packed Type-6", true, [&] { return insertImageRecord(6, firstIdc(6), data, picture.size(), {}, 0, 16, 16); });
    run("new Type-2", true, [&] { return setRecordField(2, 90, 5, {}, value); });
    run("empty Type-17", true, [&] { return insertImageRecordFromFile(17, -1, {}); });
}

}  // namespace editing_test
