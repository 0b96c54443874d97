/*
 * Builds and caches the label tables that name each Type-2 field row under one of three schemes,
 * and hands the chosen table to the library's field-name grid. buildType2Labels first numbers
 * every row as a user-defined field, then overwrites the rows listed in the scheme's table.
 * type2FieldLabels keeps one built table per scheme in a static cache guarded by a mutex, so each
 * scheme is built at most once and then shared by every caller. fillType2FieldNames is the entry
 * point that puts the cached table into library().type2_field_names_grid.
 */
#include "record_library/model/type2_field_names.h"

#include "record_library/model/library_state.h"

#include <mutex>

namespace record_library {
namespace {

// One named row of a scheme: the Type-2 field number it labels, its short code and its
// description; both texts are static literals, so an entry owns no memory.
struct NamedField {
    int row;
    const char* code;
    const char* description;
};

// Scheme 1 names rows 1 to 74 in order, then only 80, 83 and 85, so rows 75 to 79, 81, 82 and 84
// keep their number as code and "User-defined field" as description.
const NamedField kInterpolNames[] = {
    {1, "LEN", "Logical record length"},
    {2, "IDC", "Image designation character"},
    {3, "SYS", "System information"},
    {4, "DAR", "Date of record"},
    {5, "DLU", "Date of last update"},
    {6, "SCT", "Send copy to"},
    {7, "CNO", "Case number"},
    {8, "SQN", "Sequence number"},
    {9, "MID", "Latent identifier"},
    {10, "CRN", "Criminal reference number"},
    {11, "ORN", "Other reference number"},
    {12, "MN1", "Miscellaneous identification number"},
    {13, "MN2", "Miscellaneous identification number"},
    {14, "MN3", "Miscellaneous identification number"},
    {15, "MN4", "Miscellaneous identification number"},
    {16, "MN5", "Miscellaneous identification number"},
    {17, "FNU", "Finger number"},
    {18, "FIB", "Fingerprint identification byte"},
    {19, "DPR", "Date fingerprinted"},
    {20, "TOF", "Time of fingerprinting"},
    {21, "RFP", "Reason fingerprinted"},
    {22, "POA", "Place of arrest"},
    {23, "OBU", "Owning bureau"},
    {24, "DON", "Date of notice"},
    {25, "SIM", "Station inputting latent"},
    {26, "QLM", "Quality measure"},
    {27, "CCP", "Coarse classification of patterns"},
    {28, "FCP", "Fine classification of patterns"},
    {29, "NLF", "Nominal file"},
    {30, "NAM", "Name"},
    {31, "MNA", "Maiden name"},
    {32, "ADD", "Address"},
    {33, "TRU", "True identity"},
    {34, "AKA", "Aliases"},
    {35, "DOB", "Date of birth"},
    {36, "DBR", "Date of birth range"},
    {37, "POB", "Place of birth"},
    {38, "NAT", "Nationality"},
    {39, "SEX", "Sex"},
    {40, "COL", "Color"},
    {41, "HGT", "Height"},
    {42, "BLD", "Build"},
    {43, "HAI", "Hair"},
    {44, "FAC", "Face"},
    {45, "LAN", "Languages spoken"},
    {46, "PHO", "Photograph number"},
    {47, "PSP", "Passport number"},
    {48, "MAR", "Marks etc"},
    {49, "OCC", "Occupation"},
    {50, "WNG", "Warning"},
    {51, "MDO", "Modus operandi"},
    {52, "GAC", "Geographical area of crime"},
    {53, "GSA", "Geographical search area"},
    {54, "OTY", "Offence type"},
    {55, "DOO", "Date of offence"},
    {56, "DOR", "Date of offence range"},
    {57, "DSR", "Date of offence search range"},
    {58, "TOO", "Time of offence"},
    {59, "TOR", "Time of offence range"},
    {60, "TSR", "Time of offence search range"},
    {61, "TLM", "Time limit"},
    {62, "ICP", "ICPO/GS"},
    {63, "INF", "Additional information"},
    {64, "RLS", "Respondents list"},
    {65, "COU", "Recipient countries"},
    {66, "RES", "Result"},
    {67, "ALF", "Alert flag"},
    {68, "TCF", "Target criminal flag"},
    {69, "IDF", "Identified flag"},
    {70, "MPF", "Latent priority flag"},
    {71, "TUF", "Tie up flag"},
    {72, "RNK", "Rank"},
    {73, "DSG", "Date signature"},
    {74, "ERM", "Status/Error message field"},
    {80, "BRT", "Broadcast request to"},
    {83, "FPR", "Finger present"},
    {85, "ARI", "Additional response information"},
};

// Scheme 2 names rows in ascending order with gaps that stay user-defined (8, 50, 66, 68, 90 and
// 97 among others), then a block from 2001 to 2027.
const NamedField kFbiNames[] = {
    {1, "LEN", "Logical record length"},
    {2, "IDC", "Image designation character"},
    {3, "FFN", "FBI file number"},
    {4, "QDD", "Query depth of detail"},
    {5, "RET", "Retention code"},
    {6, "ATN", "Attention indicator"},
    {7, "SCO", "Send copy to"},
    {9, "OCA", "Originating agency case number"},
    {10, "CIN", "Contributor case identifier number"},
    {11, "CIX", "Contributor case identifier extension"},
    {12, "LCN", "FBI latent case number"},
    {13, "LCX", "FBI latent case extension"},
    {14, "FBI", "FBI number"},
    {15, "SID", "State identification number"},
    {16, "SOC", "Social security account number"},
    {17, "MNU", "Miscellaneous identification number"},
    {18, "NAM", "Name"},
    {19, "AKA", "Aliases"},
    {20, "POB", "Place of birth"},
    {21, "CTZ", "Country of citizenship"},
    {22, "DOB", "Date of birth"},
    {23, "AGR", "Age range"},
    {24, "SEX", "Sex"},
    {25, "RAC", "Race"},
    {26, "SMT", "Scars, marks, and tattoos"},
    {27, "HGT", "Height"},
    {28, "HTR", "Height range"},
    {29, "WGT", "Weight"},
    {30, "WTR", "Weight range"},
    {31, "EYE", "Color eyes"},
    {32, "HAI", "Hair color"},
    {33, "FPC", "NCIC fingerprint classification"},
    {34, "FPC", "Pattern level classifications set"},
    {35, "PPA", "Palm prints available indicator"},
    {36, "PHT", "Photo available indicator"},
    {37, "RFP", "Reason fingerprinted"},
    {38, "DPR", "Date printed"},
    {39, "EAD", "Employer and address"},
    {40, "OCP", "Occupation"},
    {41, "RES", "Residence of person fingerprinted"},
    {42, "MIL", "Military code"},
    {43, "TSR", "Type of search requested"},
    {44, "GEO", "Geographical area of search"},
    {45, "DOA", "Date of arrest"},
    {46, "DOS", "Date of arrest-suffix"},
    {47, "ASL", "Arrest segment literal set"},
    {48, "CSR", "Civil search requested indicator"},
    {49, "EID", "Employee identification number"},
    {51, "CSL", "Court segment literal set"},
    {52, "*tbd", "Request for rap back service"},
    {53, "OFC", "Offense category"},
    {54, "SSD", "Custody or supervisory status - start date"},
    {55, "SLE", "Custody or supervisory status literal"},
    {56, "ICO", "Identification comments"},
    {57, "FNR", "Finger number(s) requested"},
    {58, "ITD", "Image record type desired"},
    {59, "SRF", "Search results findings"},
    {60, "MSG", "Status/error message"},
    {61, "CST", "Case title"},
    {62, "IMT", "Image type"},
    {63, "PTD", "Person type designator"},
    {64, "CAN", "Candidate list set"},
    {65, "RSR", "Repository statistics response"},
    {67, "IMA", "Image capture equipment set"},
    {69, "ETC", "Estimated time to complete"},
    {70, "RAP", "Request for electronic rap sheet"},
    {71, "ACN", "Action to be taken"},
    {72, "FIU", "Fingerprint image(s) updated"},
    {73, "CRI", "Controlling agency identifier"},
    {74, "FGP", "Finger position"},
    {75, "ERS", "Electronic rap sheet"},
    {76, "PRI", "Priority"},
    {77, "CFS", "Cancel friction ridge search"},
    {78, "PEN", "Penetration query response"},
    {79, "NCR", "Number of candidates' images returned"},
    {80, "EXP", "Response explanation"},
    {81, "UCN", "Universal control number (future capability)"},
    {82, "REC", "Response code"},
    {83, "ULF", "Unsolved latent file"},
    {84, "AMP", "Amputated or bandaged set"},
    {85, "CRN", "Civil record number"},
    {86, "SCNA", "AFIS segment control number"},
    {87, "TAA", "Treat as adult"},
    {88, "NOT", "Note Field"},
    {89, "MSC", "Matchscore"},
    {91, "RCD1", "Ridge core delta one for subpattern classification"},
    {92, "RCD2", "Ridge core delta two for subpattern classification"},
    {93, "SPCN", "Special population cognizant file number (future capability)"},
    {94, "CCN", "Court case number (future capability)"},
    {95, "RFR", "Request features record (future capability)"},
    {96, "RPR", "Request photo record"},
    {98, "NDR", "Name of designated repository"},
    {99, "SAN", "State arrest number (future capability)"},
    {2001, "NAM1", "Name-one (future capability)"},
    {2002, "NAM2", "Name-two (future capability)"},
    {2003, "NAM3", "Name-three (future capability)"},
    {2004, "NAM4", "Name-four (future capability)"},
    {2005, "NAM5", "Name-five (future capability)"},
    {2006, "CSF", "Cascaded search flag (future capability)"},
    {2007, "SDOB", "Submitted date of birth (future capability)"},
    {2008, "SNAM", "Submitted name (future capability)"},
    {2009, "PTY", "Photo type (future capability)"},
    {2010, "NIR", "Number of images requested (future capability)"},
    {2011, "*tbd", "Rap back verification status (future capability)"},
    {2012, "IIR", "Iris images requested (future capability)"},
    {2013, "DMI", "Disposition maintenance indicator (future capability)"},
    {2014, "*tbd", "Rap back eligibility (future capability)"},
    {2015, "*tbd", "Rap back expiration date (future capability)"},
    {2016, "DNAF", "DNA flag (future capability)"},
    {2017, "DORI", "DNA location (future capability)"},
    {2018, "DNAC", "DNA in codis flag (future capability)"},
    {2019, "SEAL", "Seal arrest flag (future capability)"},
    {2020, "*tbd", "Rap back recipient (future capability)"},
    {2021, "IFS", "Identification firearms sales (future capability)"},
    {2022, "CIDN", "Contributor assigned identification number"},
    {2023, "SII", "Supplementary identity information"},
    {2024, "HTI", "Hit type indicator"},
    {2025, "GEO_TIME", "Geographic coordinate date time stamp (future capability)"},
    {2026, "GEO_CORD", "Geographic coordinate location (future capability)"},
    {2027, "DATUM_ID", "Geographic coordinate datum (future capability)"},
};

// Builds a fresh table for a scheme already narrowed to 0, 1 or 2 by type2FieldLabels, and is only
// called while its cache lock is held.
std::shared_ptr<const GridLabels> buildType2Labels(std::int32_t mode)
{
    // The table has kType2RowCount rows; the three numbers are passed to GridLabels::make as they
    // stand.
    auto labels = GridLabels::make(kType2RowCount, {40, 100, 300});
    // Row 0 is left as GridLabels::make made it. Every other row gets its decimal number as code,
    // so row 123 shows "123", and a field with no name still shows its number.
    for (int row = 1; row < kType2RowCount; ++row) {
        labels->codes[row] = QByteArray::number(row);
        labels->descriptions[row] = "User-defined field";
    }
    // Overwrites code and description at each listed row only; every listed row, at most 2027,
    // lies within the table's 16384 rows.
    auto name = [&labels](const auto& list) {
        for (const NamedField& field : list) {
            labels->codes[field.row] = field.code;
            labels->descriptions[field.row] = field.description;
        }
    };
    // Scheme 0 applies no names. For example, row 7 becomes "CNO" under scheme 1 and "SCO" under
    // scheme 2, but stays "7" under scheme 0.
    if (mode == 1)
        name(kInterpolNames);
    else if (mode == 2)
        name(kFbiNames);
    // Handed out as a pointer to const, so a cached table cannot be changed through any copy of
    // it.
    return labels;
}

}  // namespace

// Every call for one scheme returns the same shared table; only the first call for a scheme builds
// it.
std::shared_ptr<const GridLabels> type2FieldLabels(std::int32_t mode)
{
    // Any other value, negative or large, is treated as 0; this also keeps the index into tables
    // within 0 to 2.
    if (mode != 1 && mode != 2)
        mode = 0;
    // The language initialises these statics once, safely across threads. The mutex then
    // serialises the check-and-build below, so two threads asking for the same scheme cannot both
    // build it.
    static std::mutex mutex;
    // One slot per scheme, empty until first asked for, and kept until the program exits.
    static std::shared_ptr<const GridLabels> tables[3];
    // Held through the build, so a concurrent caller for any scheme waits until the table is in
    // place.
    std::lock_guard lock(mutex);
    if (!tables[mode])
        tables[mode] = buildType2Labels(mode);
    // The caller gets its own shared pointer, which keeps the table alive independently of the
    // cache.
    return tables[mode];
}

// Takes any mode; type2FieldLabels narrows it to 0, 1 or 2.
void fillType2FieldNames(std::int32_t mode)
{
    // Calling this again with the same scheme hands the grid the very same cached table.
    library().type2_field_names_grid.setLabels(type2FieldLabels(mode));
}

}  // namespace record_library
