/*
 * Builds record text for the library tests. taggedRecord joins the fields with group and file
 * separators and puts a LEN field first, whose value counts the whole record including its own
 * digits. type1Record turns (type, IDC) pairs into a CNT field and passes it to taggedRecord
 * together with fixed Type-1 fields.
 */
#include "library_fixture.h"

namespace record_library::testing {

std::string taggedRecord(int type, const std::vector<std::pair<int, std::string>>& fields)
{
    std::string rest;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        rest += std::to_string(type) + "." + (fields[i].first < 10 ? "00" : fields[i].first < 100 ? "0" : "") +
                std::to_string(fields[i].first) + ":" + fields[i].second;
        rest += i + 1 == fields.size() ? '\x1c' : '\x1d';
    }
    const std::string tag = std::to_string(type) + ".001:";
    // LEN counts its own digits: find the length that is consistent.
    for (std::size_t digits = 1; digits < 10; ++digits) {
        const std::size_t total = tag.size() + digits + 1 + rest.size();
        if (std::to_string(total).size() == digits)
            return tag + std::to_string(total) + (fields.empty() ? "\x1c" : "\x1d") + rest;
    }
    return {};
}

std::string type1Record(const std::vector<std::pair<int, int>>& entries)
{
    // The first subfield pairs "1" with the entry count. Each entry follows after 0x1E as type,
    // 0x1F, idc, so {{4,2}} yields "1\x1f1\x1e4\x1f2".
    std::string cnt = "1\x1f" + std::to_string(entries.size());
    for (const auto& [type, idc] : entries)
        cnt += "\x1e" + std::to_string(type) + "\x1f" + std::to_string(idc);
    return taggedRecord(1, {{2, "0300"}, {3, cnt}, {4, "TEST"}, {5, "20260101"}});
}

}  // namespace record_library::testing
