/*
 * Builds the Code and Description tables that each record type's field grids share, and caches
 * them. Tagged types get 999 rows in which every unnamed row still carries its number and a
 * default description. Binary types, Type 1 and Type 9 get fixed row counts in which only the
 * named rows have labels. Each public getter passes its own builder lambda to cached, which builds
 * a table once per key and hands the same shared pointer to every later caller. An unknown type
 * builds nothing and yields null.
 */
#include "record_library/model/grid_labels.h"

#include "record_library/model/record_types.h"

#include <map>
#include <mutex>

namespace record_library {
namespace {

// One named row: the code and description text that replace the defaults. buildTagged writes row
// unchecked, so it must be below 999; buildFixed skips rows at or past its row count.
struct Label {
    int row;
    const char* code;
    const char* description;
};

// Rows not named take their number as code and the given description; below `user_defined_from`
// that is "Reserved for future definition".
std::shared_ptr<const GridLabels> buildTagged(std::initializer_list<Label> named, std::int32_t value_width,
                                              const char* user_defined_text)
{
    // Row 0 holds the titles, and fields 1 to 998 follow. Only the Value column's width varies by
    // type.
    auto labels = GridLabels::make(999, {40, value_width, 300});
    for (int row = 1; row < 999; ++row) {
        // Every unnamed row gets its own number as code, so rowOfCode finds field 50 by "50" even
        // without a name.
        labels->codes[row] = QByteArray::number(row);
        // Rows 1 to 199 read as reserved, rows 200 to 998 as the type's user-defined text.
        labels->descriptions[row] = row >= 200 ? user_defined_text : "Reserved for future definition";
    }
    // The named rows overwrite the defaults, so this loop must come after the one above.
    for (const Label& label : named) {
        labels->codes[label.row] = label.code;
        labels->descriptions[label.row] = label.description;
    }
    return labels;
}

// Builds a new table for each tagged type listed and returns null for any other; caching is left
// to taggedGridLabels.
std::shared_ptr<const GridLabels> buildTaggedType(std::int32_t record_type)
{
    switch (record_type) {
    // Type 10 names fields 1 to 13, 20 to 30 and 40 to 43; the other rows take the defaults.
    case 10:
        return buildTagged({{1, "LEN", "Logical record length"}, {2, "IDC", "Image designation character"},
                            {3, "IMT", "Image type"}, {4, "SRC", "Source agency / ORI"}, {5, "PHD", "Photo date"},
                            {6, "HLL", "Horizontal line length"}, {7, "VLL", "Vertical line length"},
                            {8, "SLC", "Scale units"}, {9, "HPS", "Horizontal pixel scale"},
                            {10, "VPS", "Vertical pixel scale"}, {11, "CGA", "Compression algorithm"},
                            {12, "CSP", "Colorspace"}, {13, "SAP", "Subject acquisition profile"},
                            {20, "POS", "Subject pose"}, {21, "POA", "Pose offset angle"},
                            {22, "PXS", "Photo description"}, {23, "PAS", "Photo acquisition source"},
                            {24, "SQS", "Subject quality score"}, {25, "SPA", "Subject pose angles"},
                            {26, "SXS", "Subject facial description"}, {27, "SEC", "Subject eye color"},
                            {28, "SHC", "Subject hair color"}, {29, "FFP", "Facial feature points"},
                            {30, "DMM", "Device monitoring mode"}, {40, "SMT", "NCIC designation code"},
                            {41, "SMS", "SMT size"}, {42, "SMD", "MT descriptors"}, {43, "COL", "Color"}},
                           100, "User-defined field");
    // Type 13 names fields 1 to 17, 20 and 24; its other rows below 200 stay reserved.
    case 13:
        return buildTagged({{1, "LEN", "Logical record length"}, {2, "IDC", "Image designation character"},
                            {3, "IMP", "Impression type"}, {4, "SRC", "Source agency / ORI"},
                            {5, "LCD", "Latent capture date"}, {6, "HLL", "Horizontal line length"},
                            {7, "VLL", "Vertical line length"}, {8, "SLC", "Scale units"},
                            {9, "HPS", "Horizontal pixel scale"}, {10, "VPS", "Vertical pixel scale"},
                            {11, "CGA", "Compression algorithm"}, {12, "BPX", "Bits per pixel"},
                            {13, "FGP", "Finger / Palm position"}, {14, "SPD", "Search position descriptors"},
                            {15, "PPC", "Print position coordinates"},
                            {16, "SHPS", "Scanned horizontal pixel scale"},
                            {17, "SVPS", "Scanned vertical pixel scale"}, {20, "COM", "Comment"},
                            {24, "LQM", "Latent quality metric"}},
                           100, "User-defined field");
    // Type 14 names fields 1 to 18, 20 to 25 and 30.
    case 14:
        return buildTagged({{1, "LEN", "Logical record length"}, {2, "IDC", "Image designation character"},
                            {3, "IMP", "Impression type"}, {4, "SRC", "Source agency"},
                            {5, "TCD", "Tenprint capture date"}, {6, "HLL", "Horizontal line length"},
                            {7, "VLL", "Vertical line length"}, {8, "SLC", "Scale units"},
                            {9, "HPS", "Horizontal pixel scale"}, {10, "VPS", "Vertical pixel scale"},
                            {11, "CGA", "Compression algorithm"}, {12, "BPX", "Bits per pixel"},
                            {13, "FGP", "Finger position"}, {14, "PPD", "Print position descriptors"},
                            {15, "PPC", "Print position coordinates"},
                            {16, "SHPS", "Scanned horizontal pixel scale"},
                            {17, "SVPS", "Scanned vertical pixel scale"}, {18, "AMP", "Amputated or bandaged"},
                            {20, "COM", "Comment"}, {21, "SEG", "Finger segment position(s)"},
                            {22, "NQM", "NIST quality metric"}, {23, "SQM", "Segmentation quality metric"},
                            {24, "FQM", "Fingerprint quality metric"},
                            {25, "ASEG", "Alternate finger segment position(s)"},
                            {30, "DMM", "Device monitoring mode"}},
                           100, "User-defined field");
    // Type 15 names fields 1 to 13, 16, 17, 20, 24 and 30, so rows 14 and 15 stay reserved.
    case 15:
        return buildTagged({{1, "LEN", "Logical record length"}, {2, "IDC", "Image designation character"},
                            {3, "IMP", "Impression type"}, {4, "SRC", "Source agency/ORI"},
                            {5, "PCD", "Palmprint capture date"}, {6, "HLL", "Horizontal line length"},
                            {7, "VLL", "Vertical line length"}, {8, "SLC", "Scale units"},
                            {9, "HPS", "Horizontal pixel scale"}, {10, "VPS", "Vertical pixel scale"},
                            {11, "CGA", "Compression algorithm"}, {12, "BPX", "Bits per pixel"},
                            {13, "PLP", "Palmprint position"}, {16, "SHPS", "Scanned horizontal pixel scale"},
                            {17, "SVPS", "Scanned vertical pixel scale"}, {20, "COM", "Comment"},
                            {24, "PQM", "Palmprint quality metric"}, {30, "DMM", "Device monitoring mode"}},
                           100, "User-defined field");
    // Type 16 names the same rows as Type 15, with field 13 as colour space instead of a position.
    case 16:
        return buildTagged({{1, "LEN", "Logical Record Length"}, {2, "IDC", "Image Designation Character"},
                            {3, "UDI", "User-Defined Image"}, {4, "SRC", "Source Agency / ORI"},
                            {5, "UTD", "User-Defined Testing Date"}, {6, "HLL", "Horizontal Line Length"},
                            {7, "VLL", "Vertical Line Length"}, {8, "SLC", "Scale Units"},
                            {9, "HPS", "Horizontal Pixel Scale"}, {10, "VPS", "Vertical Pixel Scale"},
                            {11, "CGA", "Compression Algorithm"}, {12, "BPX", "Bits Per Pixel"},
                            {13, "CSP", "Color Space"}, {16, "SHPS", "Scanned Horizontal Pixel Scale"},
                            {17, "SVPS", "Scanned Vertical Pixel Scale"}, {20, "COM", "Comment"},
                            {24, "UQS", "User-Defined Testing Image Quality Score"},
                            {30, "DMM", "Device Monitoring Mode"}},
                           100, "User-defined field");
    // Type 17 names fields 1 to 26 and 30, and its rows from 200 on read "User-Defined Fields".
    case 17:
        return buildTagged({{1, "LEN", "Logical record length"}, {2, "IDC", "Image designation character"},
                            {3, "FID", "Feature identifier"}, {4, "SRC", "Source agency/ORI"},
                            {5, "ICD", "Iris capture date"}, {6, "HLL", "Horizontal Line Length"},
                            {7, "VLL", "Vertical line length"}, {8, "SLC", "Scale units"},
                            {9, "HPS", "Horizontal pixel scale"}, {10, "VPS", "Vertical pixel scale"},
                            {11, "CGA", "Compression algorithm"}, {12, "BPX", "Bits per pixel"},
                            {13, "CSP", "Color space"}, {14, "RAE", "Rotation angle of eye"},
                            {15, "RAU", "Rotation uncertainty"}, {16, "IPC", "Image property code"},
                            {17, "DUI", "Device unique identifier"}, {18, "GUI", "Global unique identifier"},
                            {19, "MMS", "Make/Model/Serial number"}, {20, "ECL", "Eye color"},
                            {21, "COM", "Comment"}, {22, "SHPS", "Scanned horizontal pixel scale"},
                            {23, "SVPS", "Scanned vertical pixel scale"}, {24, "IQS", "Image quality score"},
                            {25, "ALS", "Acquisition lighting spectrum"}, {26, "IRD", "Iris diameter"},
                            {30, "DMM", "Device monitoring mode"}},
                           100, "User-Defined Fields");
    // Type 99 names fields 1, 2, 4 and 5 and the header rows 100 to 104. Row 3 and rows 6 to 99
    // stay reserved, and rows 100 to 104 lie below the user-defined range.
    case 99:
        return buildTagged({{1, "LEN", "Logical record length"}, {2, "IDC", "Image designation character"},
                            {4, "SRC", "Source agency / ORI"}, {5, "BCD", "Biometric creation date"},
                            {100, "HDV", "CBEFF header version"}, {101, "BTY", "Biometric type"},
                            {102, "BDQ", "Biometric data quality"}, {103, "BFO", "BDB format owner"},
                            {104, "BFT", "BDB format type"}},
                           100, "User-defined field");
    default:
        return nullptr;
    }
}

// Unlike buildTagged, rows not named keep an empty code and description, and named rows at or past
// row_count are dropped. A Type-1 table of 10 rows keeps rows 1 to 9, LEN to TCN.
std::shared_ptr<const GridLabels> buildFixed(std::int32_t row_count, std::int32_t value_width,
                                             std::initializer_list<Label> named)
{
    auto labels = GridLabels::make(row_count, {40, value_width, 300});
    for (const Label& label : named) {
        if (label.row < row_count) {
            labels->codes[label.row] = label.code;
            labels->descriptions[label.row] = label.description;
        }
    }
    return labels;
}

// Types that isFingerprintType accepts get 9 rows (fields 1 to 8), Type 7 gets 10 rows and Type 8
// gets 8 rows; any other type gives null.
std::shared_ptr<const GridLabels> buildBinaryType(std::int32_t record_type)
{
    if (isFingerprintType(record_type))
        return buildFixed(9, 100,
                          {{1, "LEN", "Logical record length"}, {2, "IDC", "Image designation character"},
                           {3, "IMP", "Impression type"}, {4, "FGP", "Finger position"},
                           {5, "ISR", "Image scanning resolution"}, {6, "HLL", "Horizontal line length"},
                           {7, "VLL", "Vertical line length"}, {8, "GCA", "Grayscale compression algorithm"}});
    if (record_type == 7)
        return buildFixed(10, 100,
                          {{1, "LEN", "Logical Record Length"}, {2, "IDC", "Image Designation Character"},
                           {3, "IMT", "Image Type"}, {4, "IMD", "Image Description"},
                           {5, "PCN", "Pattern Classification"}, {6, "IMR", "Image Capture Resolution"},
                           {7, "HLL", "Horizontal Line Length"}, {8, "VLL", "Vertical Line Length"},
                           {9, "GCA", "Gray-scale Compression Algorithm"}});
    if (record_type == 8)
        return buildFixed(8, 100,
                          {{1, "LEN", "Logical Record Length"}, {2, "IDC", "Image designation character"},
                           {3, "SIG", "Signature type"}, {4, "SRT", "Signature representation type"},
                           {5, "ISR", "Image scanning resolution"}, {6, "HLL", "Horizontal line length"},
                           {7, "VLL", "Vertical line length"}});
    return nullptr;
}

// Built on first use; the parse runs on one thread but tests may not, so guard the cache.
template <typename Build>
std::shared_ptr<const GridLabels> cached(std::int32_t key, Build&& build)
{
    // Each distinct Build type instantiates its own static mutex and map, and every getter below
    // passes a lambda of its own. Each getter therefore has a separate cache, and its keys need to
    // be distinct only within it.
    static std::mutex mutex;
    static std::map<std::int32_t, std::shared_ptr<const GridLabels>> tables;
    std::lock_guard lock(mutex);
    // operator[] inserts an empty slot for a new key. The build runs while the lock is held, so
    // two threads asking for the same key build it once.
    auto& slot = tables[key];
    // A build that returned null leaves the slot empty, so the build is tried again at the next
    // call.
    if (!slot)
        slot = build();
    // Every caller gets a copy of the same shared pointer, so all grids of a key point at one
    // table.
    return slot;
}

}  // namespace

// One table per row count, keyed 1000 + row_count. A row_count of 19 gives rows 0 to 18, room for
// all 18 named fields, and a smaller count drops the highest ones. The Value column is 400 wide.
std::shared_ptr<const GridLabels> type1GridLabels(std::int32_t row_count)
{
    return cached(1000 + row_count, [row_count] {
        return buildFixed(row_count, 400,
                          {{1, "LEN", "Logical record length"}, {2, "VER", "Version number"},
                           {3, "CNT", "File content"}, {4, "TOT", "Type of transaction"}, {5, "DAT", "Date"},
                           {6, "PRY", "Priority"}, {7, "DAI", "Destination agency identifier"},
                           {8, "ORI", "Originating agency identifier"}, {9, "TCN", "Transaction control number"},
                           {10, "TCR", "Transaction control reference"}, {11, "NSR", "Native scanning resolution"},
                           {12, "NTR", "Nominal transmitting resolution"}, {13, "DOM", "Domain name"},
                           {14, "GMT", "Greenwich mean time"}, {15, "DCS", "Directory of character sets"},
                           {16, "APS", "Application profile specifications"}, {17, "ANM", "Agency names"},
                           {18, "GNS", "Geographic name set"}});
    });
}

// Keyed by type number; a type that buildBinaryType does not know gives null on every call.
std::shared_ptr<const GridLabels> binaryGridLabels(std::int32_t record_type)
{
    return cached(record_type, [record_type] { return buildBinaryType(record_type); });
}

// Types 10, 13 to 17 and 99 get tables; any other type gives null on every call.
std::shared_ptr<const GridLabels> taggedGridLabels(std::int32_t record_type)
{
    return cached(record_type, [record_type] { return buildTaggedType(record_type); });
}

// One table for every Type-9 grid: 999 rows, with the Value column 150 wide.
std::shared_ptr<const GridLabels> type9GridLabels()
{
    return cached(9, [] {
        // Rows 13 to 998 carry no labels.
        return buildFixed(999, 150,
                          {{1, "LEN", "Logical record length"}, {2, "IDC", "Image designation character"},
                           {3, "IMP", "Impression type"}, {4, "FMT", "Minutiae format"},
                           {5, "OFR", "Originating fingerprint reading system"}, {6, "FGP", "Finger position"},
                           {7, "FPC", "Fingerprint pattern classification"}, {8, "CRP", "Core position"},
                           {9, "DLT", "Delta(s) position"}, {10, "MIN", "Number of minutiae"},
                           {11, "RDG", "Minutiae ridge count indicator"},
                           {12, "MRC", "Minutiae and ridge count data"}});
    });
}

}  // namespace record_library
