#pragma once
// The invariants every edit must keep, checked straight from the bytes (independent of the
// parser): each tagged record's LEN equals its byte count, each binary LEN its span, the records
// tile the file in the order the content field lists them, the content field counts and lists
// exactly the records present with their IDCs; and, through the library, that a fresh parse of the
// bytes reports nothing.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace editing_test {

struct ListedRecord {
    std::int64_t record_type = 0;
    std::int64_t idc = 0;
    std::int64_t start = 0;
    std::int64_t length = 0;
};

struct TransactionLayout {
    std::string fault;  // empty when every invariant holds
    std::int64_t type1_length = 0;
    std::vector<ListedRecord> records;  // in file order, Type-1 not included
};

TransactionLayout checkTransactionBytes(std::span<const std::uint8_t> bytes);

// Loads a copy of the bytes into the library with a message recorder and returns the messages
// the parse reported (none for a sound file). Leaves the bytes loaded and no error sink installed.
std::vector<std::string> freshParseMessages(std::span<const std::uint8_t> bytes);

// Both checks on the library's loaded buffer; empty when all hold, else what failed. Reloads the
// buffer to check the parse.
std::string checkLoadedTransaction();

}  // namespace editing_test
