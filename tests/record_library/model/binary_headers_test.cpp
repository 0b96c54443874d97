// The binary header layouts and the one check of header values.

#include "record_library/model/binary_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace record_library {
namespace {

// The fields of a layout follow one another without gap or overlap from byte 0 to its size, and
// every field number is also a row of the type's grid in order.
TEST(BinaryHeaderLayouts, FieldsTileTheHeader)
{
    for (std::int32_t type : {3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE("Type-" + std::to_string(type));
        const BinaryHeaderLayout* layout = binaryHeaderLayout(type);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->size, recordTypeFacts(type)->binary_header_size);
        std::int32_t next = 0;
        for (std::size_t i = 0; i < layout->fields.size(); ++i) {
            EXPECT_EQ(layout->fields[i].offset, next) << layout->fields[i].mnemonic;
            EXPECT_EQ(layout->fields[i].field, static_cast<std::int32_t>(i) + 1) << layout->fields[i].mnemonic;
            next += layout->fields[i].width;
        }
        EXPECT_EQ(next, layout->size);
        EXPECT_STREQ(layout->compression().mnemonic, recordTypeFacts(type)->compression_code.mnemonic);
        EXPECT_EQ(layout->compression().field, recordTypeFacts(type)->compression_code.field);
    }
    for (std::int32_t type : {1, 2, 9, 10, 11, 99, 0, 100})
        EXPECT_EQ(binaryHeaderLayout(type), nullptr) << type;
}

TEST(BinaryHeaderLayouts, CheckRefusesWhatDoesNotFit)
{
    struct Case {
        std::int32_t type;
        std::vector<std::pair<std::int32_t, std::int64_t>> values;  // field number, value
        const char* refused;                                        // nullptr: accepted
        bool below_header_size;
    };
    const Case cases[] = {
        {4, {{1, 18}}, nullptr, false},
        {4, {{1, 17}}, "LEN", true},                // the record would end inside its header
        {4, {{1, 0}}, "LEN", true},
        {4, {{1, std::int64_t{1} << 32}}, "LEN", false},
        {4, {{1, 0xFFFFFFFF}}, nullptr, false},
        {7, {{1, 32}}, "LEN", true},
        {7, {{1, 33}}, nullptr, false},
        {8, {{1, 11}}, "LEN", true},
        {8, {{1, 12}}, nullptr, false},
        {4, {{6, 65535}, {7, 0}, {8, 255}}, nullptr, false},
        {4, {{6, 65536}}, "HLL", false},
        {4, {{7, -1}}, "VLL", false},
        {4, {{8, 256}}, "GCA", false},
        {7, {{9, 256}}, "GCA", false},
        {8, {{4, 256}}, "SRT", false},
        {8, {{2, 256}}, "IDC", false},
        {4, {{8, 300}, {2, 300}}, "IDC", false},  // the first in header order
        {4, {{4, 999999}}, nullptr, false},       // finger positions are checked by their bytes
    };
    for (const Case& c : cases) {
        BinaryHeaderValues values;
        std::string trace = "Type-" + std::to_string(c.type);
        for (const auto& [field, value] : c.values) {
            values.set(field, value);
            trace += " " + std::to_string(field) + "=" + std::to_string(value);
        }
        SCOPED_TRACE(trace);
        const auto fault = checkBinaryHeader(*binaryHeaderLayout(c.type), values);
        if (!c.refused) {
            EXPECT_FALSE(fault.has_value());
            continue;
        }
        ASSERT_TRUE(fault.has_value());
        EXPECT_STREQ(fault->field->mnemonic, c.refused);
        EXPECT_EQ(fault->below_header_size, c.below_header_size);
    }
}

}  // namespace
}  // namespace record_library
