// Which codes the tables know, the names at their ends and beside their gaps, the unknown codes
// around them, and texts that only look like codes. The names in between are shown as the table
// holds them; a copy of the table here would only restate it.

#include "record_library/model/code_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace record_library {
namespace {

struct NumberCase {
    std::int32_t code;
    std::string name;
};

struct TextCase {
    std::string code;
    std::string name;
};

// Over the decimal texts 0 to 300: the codes with a name are exactly `known`, each name differs
// from the others.
void expectKnownCodes(const std::function<std::string_view(std::string_view)>& name, const std::set<int>& known)
{
    std::set<int> named;
    std::set<std::string_view> names;
    for (int code = 0; code <= 300; ++code) {
        const std::string_view text = name(std::to_string(code));
        if (text.empty())
            continue;
        named.insert(code);
        EXPECT_TRUE(names.insert(text).second) << "name of " << code << " repeats: " << text;
    }
    EXPECT_EQ(named, known);
}

std::set<int> range(int first, int last)
{
    std::set<int> codes;
    for (int code = first; code <= last; ++code)
        codes.insert(code);
    return codes;
}

TEST(CodeTables, CompressionNames)
{
    const std::vector<NumberCase> grey = {
        {0, "Uncompressed"}, {1, "WSQ"},       {6, "Portable Network Graphics"}, {7, "Unknown"},
        {-1, "Unknown"},     {255, "Unknown"}, {INT32_MIN, "Unknown"},           {INT32_MAX, "Unknown"},
    };
    for (const auto& c : grey)
        EXPECT_EQ(compressionAlgorithmName(c.code), c.name) << "code " << c.code;
    const std::vector<NumberCase> binary = {
        {0, "Binary uncompressed"},
        {1, "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)"},
        {2, "Unknown"},
        {-1, "Unknown"},
        {INT32_MAX, "Unknown"},
    };
    for (const auto& c : binary)
        EXPECT_EQ(binaryCompressionName(c.code), c.name) << "code " << c.code;
    std::set<std::string_view> names;
    for (std::int32_t code = 0; code <= 6; ++code)
        EXPECT_TRUE(names.insert(compressionAlgorithmName(code)).second) << code;
    EXPECT_EQ(names.count("Unknown"), 0u);
}

TEST(CodeTables, FingerPositionNames)
{
    std::set<int> known = range(0, 14);
    known.insert({19, 255});
    expectKnownCodes(fingerPositionName, known);
    const std::vector<TextCase> cases = {
        {"0", "Unknown"},
        {"1", "Right thumb"},
        {"14", "Plain left four fingers"},
        {"19", "EJI or tip"},
        {"255", "Empty"},
        // Unlisted numbers, and texts that read as a listed number but are not its exact text.
        {"15", ""},
        {"18", ""},
        {"20", ""},
        {"254", ""},
        {"256", ""},
        {"-1", ""},
        {"03", ""},
        {" 3", ""},
        {"3 ", ""},
        {"", ""},
        {"Right thumb", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fingerPositionName(c.code), c.name) << "code '" << c.code << "'";
}

TEST(CodeTables, ImpressionTypeNames)
{
    std::set<int> known = range(0, 8);
    known.merge(range(10, 15));
    known.merge(range(20, 29));
    expectKnownCodes(impressionTypeName, known);
    const std::vector<TextCase> cases = {
        {"0", "Live-scan plain"},
        {"8", "Live-scan vertical swipe"},
        {"10", "Live-scan palm"},
        {"15", "Latent palm lift"},
        {"20", "Live-scan optical contact plain"},
        {"29", "Unknown"},
        {"9", ""},
        {"16", ""},
        {"19", ""},
        {"30", ""},
        {"01", ""},
        {" 1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(impressionTypeName(c.code), c.name) << "code '" << c.code << "'";
}

}  // namespace
}  // namespace record_library
