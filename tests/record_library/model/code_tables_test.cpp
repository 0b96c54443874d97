// Every code the tables list, the unknown codes around them, and texts that only look like codes.

#include "record_library/model/code_tables.h"

#include <gtest/gtest.h>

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

TEST(CodeTables, CompressionAlgorithmNames)
{
    const std::vector<NumberCase> cases = {
        {0, "Uncompressed"},
        {1, "WSQ"},
        {2, "JPEG ISO/IEC 10918 (Lossy)"},
        {3, "JPEG ISO/IEC 10918 (Lossless)"},
        {4, "JPEG 2000 ISO/IEC 15444-1 (Lossy)"},
        {5, "JPEG 2000 ISO/IEC 15444-1 (Lossless)"},
        {6, "Portable Network Graphics"},
        {7, "Unknown"},
        {-1, "Unknown"},
        {255, "Unknown"},
        {INT32_MIN, "Unknown"},
        {INT32_MAX, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compressionAlgorithmName(c.code), c.name) << "code " << c.code;
}

TEST(CodeTables, BinaryCompressionNames)
{
    const std::vector<NumberCase> cases = {
        {0, "Binary uncompressed"},
        {1, "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)"},
        {2, "Unknown"},
        {-1, "Unknown"},
        {INT32_MAX, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(binaryCompressionName(c.code), c.name) << "code " << c.code;
}

TEST(CodeTables, FingerPositionNames)
{
    const std::vector<TextCase> cases = {
        {"0", "Unknown"},
        {"1", "Right thumb"},
        {"2", "Right index finger"},
        {"3", "Right middle finger"},
        {"4", "Right ring finger"},
        {"5", "Right little finger"},
        {"6", "Left thumb"},
        {"7", "Left index finger"},
        {"8", "Left middle finger"},
        {"9", "Left ring finger"},
        {"10", "Left little finger"},
        {"11", "Plain right thumb"},
        {"12", "Plain left thumb"},
        {"13", "Plain right four fingers"},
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
    const std::vector<TextCase> cases = {
        {"0", "Live-scan plain"},
        {"1", "Live-scan rolled"},
        {"2", "Nonlive-scan plain"},
        {"3", "Nonlive-scan rolled"},
        {"4", "Latent impression"},
        {"5", "Latent tracing"},
        {"6", "Latent photo"},
        {"7", "Latent lift"},
        {"8", "Live-scan vertical swipe"},
        {"10", "Live-scan palm"},
        {"11", "Nonlive-scan palm"},
        {"12", "Latent palm impression"},
        {"13", "Latent palm tracing"},
        {"14", "Latent palm photo"},
        {"15", "Latent palm lift"},
        {"20", "Live-scan optical contact plain"},
        {"21", "Live-scan optical contact rolled"},
        {"22", "Live-scan non-optical contact plain"},
        {"23", "Live-scan non-optical contact rolled"},
        {"24", "Live-scan optical contactless plain"},
        {"25", "Live-scan optical contactless rolled"},
        {"26", "Live-scan non-optical contactless plain"},
        {"27", "Live-scan non-optical contactless rolled"},
        {"28", "Other"},
        {"29", "Unknown"},
        {"9", ""},
        {"16", ""},
        {"17", ""},
        {"18", ""},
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
