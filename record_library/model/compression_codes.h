#pragma once
// The compression codes of image records, in one table per kind of image: the number a binary
// header stores, the name a tagged record stores, the file extensions that declare the code, the
// extension an exported picture gets, how the picture is decoded and the labels shown. Grey-scale
// and colour images (Types 3, 4, 7, 10, 13 to 17, 99) use the grey codes; the packed and Group 4
// images of Types 5, 6 and 8 the binary codes. Codes are compared exactly, case included, without
// trimming.
//
//   const CompressionCode* code = greyCompressionCode(cga, CodeSpelling::name);
//   if (code && code->path == DecodePath::wsq) ...
//   const CompressionCode* declared = compressionCodeOfFile(file_name);  // null: raw data

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <string_view>

class QString;

namespace record_library {

// How a picture stored under a code is decoded.
enum class DecodePath { raw, wsq, jpeg, jpeg2000, png, packed_bits, group4, vectorized };

struct CompressionCode {
    std::int32_t number = 0;
    // The name a tagged record stores; empty for the binary codes, which are stored as numbers.
    std::string_view name;
    // Another name some readers take for the same code; empty: none.
    std::string_view other_name;
    // A file with one of these extensions (lower case) holds data of this code; a file with any
    // other extension is raw data.
    std::array<std::string_view, 2> file_extensions;
    // The extension of the file an exported picture of this code is written to.
    std::string_view export_extension;
    DecodePath path = DecodePath::raw;
    bool lossless = false;
    // What the dialogs list for the code; empty: the code is not offered.
    std::string_view label;
    // What the viewer's information line calls the code.
    std::string_view viewer_label;
};

inline constexpr std::array<CompressionCode, 7> kGreyCompressionCodes{{
    {0, "NONE", {}, {}, ".bin", DecodePath::raw, true, "Uncompressed", "None"},
    {1, "WSQ20", "WSQ", {".wsq"}, ".wsq", DecodePath::wsq, false, "WSQ", "WSQ"},
    {2, "JPEGB", {}, {".jpg", ".jpeg"}, ".jpg", DecodePath::jpeg, false, "JPEG ISO/IEC 10918 (Lossy)",
     "JPEG ISO/IEC 10918 (Lossy)"},
    {3, "JPEGL", {}, {}, ".jpg", DecodePath::jpeg, true, "JPEG ISO/IEC 10918 (Lossless)",
     "JPEG ISO/IEC 10918 (Lossless)"},
    {4, "JP2", {}, {".jp2"}, ".jp2", DecodePath::jpeg2000, false, "JPEG 2000 ISO/IEC 15444-1 (Lossy)",
     "JPEG 2000 ISO/IEC 15444-1 (Lossy)"},
    {5, "JP2L", {}, {}, ".jp2", DecodePath::jpeg2000, true, "JPEG 2000 ISO/IEC 15444-1 (Lossless)",
     "JPEG 2000 ISO/IEC 15444-1 (Lossless)"},
    {6, "PNG", {}, {".png"}, ".png", DecodePath::png, true, "Portable Network Graphics",
     "PNG (Portable Network Graphics)"},
}};

inline constexpr std::array<CompressionCode, 3> kBinaryCompressionCodes{{
    {0, {}, {}, {}, ".bin", DecodePath::packed_bits, true, "Binary uncompressed", "None"},
    {1, {}, {}, {}, ".bin", DecodePath::group4, true, "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)",
     "ANSI/EIA-538-1988 facsimile compression algorithm (FAX Group 4 standard)"},
    {2, {}, {}, {}, ".bin", DecodePath::vectorized, false, {}, "Vectorized image data is not supported"},
}};

// How a reader takes a record's code: the number ("1"), the name ("WSQ20"), or either.
enum class CodeSpelling { number, name, number_or_name };

namespace compression_code_rows {

constexpr bool isNumberText(std::string_view text, std::int32_t number)
{
    return number >= 0 && number <= 9 && text.size() == 1 && text[0] == static_cast<char>('0' + number);
}

template <std::size_t N>
constexpr const CompressionCode* byText(const std::array<CompressionCode, N>& codes, std::string_view text,
                                        CodeSpelling spelling, bool other_names)
{
    for (const CompressionCode& code : codes) {
        if (spelling != CodeSpelling::name && isNumberText(text, code.number))
            return &code;
        if (spelling != CodeSpelling::number && !code.name.empty() &&
            (text == code.name || (other_names && !code.other_name.empty() && text == code.other_name)))
            return &code;
    }
    return nullptr;
}

template <std::size_t N>
constexpr const CompressionCode* byNumber(const std::array<CompressionCode, N>& codes, std::int32_t number)
{
    for (const CompressionCode& code : codes)
        if (code.number == number)
            return &code;
    return nullptr;
}

}  // namespace compression_code_rows

// A field's bytes as the lookups below take them.
inline std::string_view codeText(QByteArrayView text) { return {text.data(), static_cast<std::size_t>(text.size())}; }

// The grey code a record's text names, or null. other_names: "WSQ" counts as "WSQ20".
constexpr const CompressionCode* greyCompressionCode(std::string_view text, CodeSpelling spelling,
                                                     bool other_names = false)
{
    return compression_code_rows::byText(kGreyCompressionCodes, text, spelling, other_names);
}

// The binary code a record's text names ("0", "1" or "2"), or null.
constexpr const CompressionCode* binaryCompressionCode(std::string_view text)
{
    return compression_code_rows::byText(kBinaryCompressionCodes, text, CodeSpelling::number, false);
}

constexpr const CompressionCode* greyCompressionCode(std::int32_t number)
{
    return compression_code_rows::byNumber(kGreyCompressionCodes, number);
}

constexpr const CompressionCode* binaryCompressionCode(std::int32_t number)
{
    return compression_code_rows::byNumber(kBinaryCompressionCodes, number);
}

// The grey code a file extension (lower case, with its full stop) declares, or null for raw data.
constexpr const CompressionCode* compressionCodeOfExtension(std::string_view extension)
{
    for (const CompressionCode& code : kGreyCompressionCodes)
        for (std::string_view candidate : code.file_extensions)
            if (!candidate.empty() && candidate == extension)
                return &code;
    return nullptr;
}

// The grey code a file's extension declares, compared without regard to case; null for raw data
// (any other extension, or none).
const CompressionCode* compressionCodeOfFile(const QString& file_name);

}  // namespace record_library
