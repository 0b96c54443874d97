// Export of each shared file into a fresh folder: exactly the expected file names, listings that
// hold the records' fields, and image files identical to the stored bytes.

#include "images_fixture.h"
#include "transaction_builder.h"

#include "codec/files/temporary_names.h"
#include "record_library/images/folder_export.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace record_library {
namespace {

using testing_support::ByteVector;
namespace fs = std::filesystem;

class FolderExport : public testing_support::ImagesTest {
protected:
    std::set<std::string> exportedNames(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    static QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

    test_support::TempDir temp;
};

struct ExpectedExport {
    const char* file;
    std::set<std::string> names;
};

const ExpectedExport kSharedExports[] = {
    {"rec01_rec02_rec16.nst.an2", {"type1.txt", "type2_0.txt", "type16_1.txt", "type16_1.jpg"}},
    {"type-10-branded-tattoo-mark.an2",
     {"type1.txt", "type2_0.txt", "type10_1.txt", "type10_1.jpg", "type10_2.txt", "type10_2.jpg"}},
    {"type-13-tip-eji-wsq.an2",
     {"type1.txt", "type2_0.txt", "type13_1.txt", "type13_1.wsq", "type13_2.txt", "type13_2.wsq", "type13_3.txt",
      "type13_3.wsq", "type13_4.txt", "type13_4.wsq", "type13_5.txt", "type13_5.wsq"}},
    {"type-14-tip-eji-wsq.an2",
     {"type1.txt", "type2_0.txt", "type14_1.txt", "type14_1.wsq", "type14_2.txt", "type14_2.wsq", "type14_3.txt",
      "type14_3.wsq", "type14_4.txt", "type14_4.wsq", "type14_5.txt", "type14_5.wsq"}},
    {"type-17-iris.an2", {"type1.txt", "type2_0.txt", "type17_1.txt", "type17_1.png"}},
    {"type-3.an2", {"type1.txt", "type2_0.txt", "type3_1.txt", "type3_1.bin"}},
    {"type-4-slaps.an2",
     {"type1.txt", "type2_0.txt", "type4_1.txt", "type4_1.wsq", "type4_2.txt", "type4_2.wsq", "type4_3.txt",
      "type4_3.wsq", "type4_4.txt", "type4_4.wsq"}},
    {"type-5.an2", {"type1.txt", "type2_0.txt", "type5_1.txt", "type5_1.bin"}},
    // GCA read from the foreign header is 252: no known code, so ".bin".
    {"type-7-latent.an2", {"type1.txt", "type2_0.txt", "type7_1.txt", "type7_1.bin"}},
    {"type-8-sig-fax.an2", {"type1.txt", "type2_0.txt", "type8_1.txt", "type8_1.bin"}},
    {"type-8-sig.an2", {"type1.txt", "type2_0.txt", "type8_1.txt", "type8_1.bin"}},
    {"type-9-13-m1.an2", {"type1.txt", "type2_0.txt", "type9_1.txt", "type13_1.txt", "type13_1.bin"}},
    {"type-9-14-std.an2", {"type1.txt", "type2_0.txt", "type9_1.txt", "type14_1.txt", "type14_1.bin"}},
};

std::vector<std::string> linesOf(const ByteVector& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.push_back(current);
            current.clear();
            ++i;
        } else {
            current.push_back(static_cast<char>(text[i]));
        }
    }
    EXPECT_TRUE(current.empty()) << "the last line ends in CR LF";
    return lines;
}

// The fields of a tagged record straight from its bytes: field number -> value (999 excluded).
std::map<int, std::string> taggedFieldsOf(const ByteVector& file, std::int64_t start, std::int64_t end)
{
    std::map<int, std::string> fields;
    std::int64_t p = start;
    while (p < end) {
        std::int64_t colon = p;
        while (colon < end && file[colon] != ':')
            ++colon;
        const std::string tag(file.begin() + p, file.begin() + colon);
        const int field = std::stoi(tag.substr(tag.find('.') + 1));
        if (field == 999)
            break;
        std::int64_t q = colon + 1;
        while (q < end && file[q] != 0x1D && file[q] != 0x1C)
            ++q;
        fields[field] = std::string(file.begin() + colon + 1, file.begin() + q);
        p = q + 1;
    }
    return fields;
}

// The stored image bytes straight from the file: after the binary header, or the value of 999.
ByteVector storedImageOf(const ByteVector& file, std::int32_t type, std::int64_t start, std::int64_t end)
{
    if (type >= 3 && type <= 8) {
        const std::int64_t header = type == 7 ? 33 : type == 8 ? 12 : 18;
        return ByteVector(file.begin() + start + header, file.begin() + end);
    }
    const std::string tag = "." + std::string("999:");
    const auto at = std::search(file.begin() + start, file.begin() + end, tag.begin(), tag.end());
    return ByteVector(at + static_cast<std::ptrdiff_t>(tag.size()), file.begin() + end - 1);  // without the FS
}

TEST_F(FolderExport, SharedFilesGiveExactNamesListingsAndImageBytes)
{
    for (const ExpectedExport& expected : kSharedExports) {
        SCOPED_TRACE(expected.file);
        loadShared(expected.file);
        const fs::path folder = temp.path() / expected.file;
        exportAllRecordsToFolder(qpath(folder));
        EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
        EXPECT_EQ(exportedNames(folder), expected.names);

        const QByteArray type1_listing = getRecordFieldsText(1, 0).value_or(QByteArray());
        EXPECT_EQ(test_support::read_file(folder / "type1.txt"), ByteVector(type1_listing.begin(), type1_listing.end()));
        for (std::int32_t type : {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 99}) {
            for (std::int32_t i = 0; i < recordListCount(type); ++i) {
                const Record& record = *recordAt(type, i);
                const std::string base = "type" + std::to_string(type) + "_" + std::to_string(getRecordIdc(type, i + 1));
                SCOPED_TRACE(base);
                const ByteVector listing = test_support::read_file(folder / (base + ".txt"));
                // Every IDC of the shared files is unique, so the lookup by IDC finds this record.
                const QByteArray by_query = getRecordFieldsText(type, getRecordIdc(type, i + 1)).value_or("");
                EXPECT_EQ(listing, ByteVector(by_query.begin(), by_query.end()));
                const auto lines = linesOf(listing);
                ASSERT_EQ(static_cast<int>(lines.size()), record.field_grid.rowCount() - 1);
                if (type >= 3 && type <= 8) {
                    EXPECT_EQ(lines[0], "LEN," + std::to_string(record.record_end - record.record_start));
                } else {
                    for (const auto& [field, value] : taggedFieldsOf(file_bytes, record.record_start, record.record_end)) {
                        if (type == 9 && field == 4)
                            continue;  // the FMT row names the vendor block when there is one
                        ASSERT_LE(field, static_cast<int>(lines.size()));
                        const std::string& line = lines[static_cast<std::size_t>(field - 1)];
                        EXPECT_EQ(line.substr(line.find(',') + 1), value) << "field " << field;
                    }
                }
                if (type == 2 || type == 9)
                    continue;
                const auto image = std::find_if(expected.names.begin(), expected.names.end(), [&](const std::string& n) {
                    return n.rfind(base + ".", 0) == 0 && n != base + ".txt";
                });
                ASSERT_NE(image, expected.names.end());
                EXPECT_EQ(test_support::read_file(folder / *image),
                          storedImageOf(file_bytes, type, record.record_start, record.record_end));
            }
        }
    }
}

TEST_F(FolderExport, SharedIdcsAndNonNumericIdcsAreAllExported)
{
    const ByteVector grey = {1, 2};
    const ByteVector other = {3, 4};
    loadBuilt(testing_support::transaction({
        testing_support::fingerprintRecord(4, 1, 2, 1, 0, grey),
        testing_support::fingerprintRecord(4, 1, 2, 1, 2, other),
        testing_support::taggedRecord(10, "../../evil", {{6, "2"}, {7, "1"}, {11, "PNG"}}, &grey),
        testing_support::taggedRecord(10, "x", {{6, "2"}, {7, "1"}, {11, "NONE"}}, &other),
        // No fingerprint record has IDC 5: the minutiae record is written all the same.
        testing_support::taggedRecord(9, "5", {{3, "0"}, {4, "U"}}, nullptr),
    }));
    const fs::path folder = temp.path() / "out";
    exportAllRecordsToFolder(qpath(folder));
    EXPECT_EQ(exportedNames(folder),
              (std::set<std::string>{"type1.txt", "type4_1.txt", "type4_1.bin", "type4_1_2.txt", "type4_1_2.jpg",
                                     "type10_-1.txt", "type10_-1.png", "type10_-1_2.txt", "type10_-1_2.bin",
                                     "type9_5.txt"}));
    EXPECT_EQ(test_support::read_file(folder / "type4_1.bin"), grey);
    EXPECT_EQ(test_support::read_file(folder / "type4_1_2.jpg"), other);
    EXPECT_EQ(test_support::read_file(folder / "type10_-1_2.bin"), other);
    EXPECT_EQ(linesOf(test_support::read_file(folder / "type4_1_2.txt"))[7], "GCA,2");
    EXPECT_EQ(linesOf(test_support::read_file(folder / "type10_-1.txt"))[1], "IDC,../../evil");
    EXPECT_EQ(linesOf(test_support::read_file(folder / "type9_5.txt"))[1], "IDC,5");
    EXPECT_FALSE(fs::exists(temp.path() / "evil.txt"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
}

TEST_F(FolderExport, ExtensionsByCode)
{
    struct Case {
        std::int32_t type;
        const char* code;
        const char* extension;
    };
    const Case cases[] = {
        {4, "0", ".bin"},    {4, "1", ".wsq"},     {4, "2", ".jpg"},     {4, "3", ".jpg"},  {4, "4", ".jp2"},
        {4, "5", ".jp2"},    {4, "6", ".png"},     {4, "7", ".bin"},     {7, "NONE", ".bin"}, {14, "WSQ20", ".wsq"},
        {15, "WSQ", ".wsq"}, {10, "JPEGB", ".jpg"}, {10, "jpegb", ".bin"}, {13, "JPEGL", ".jpg"}, {17, "JP2", ".jp2"},
        {17, "JP2L", ".jp2"}, {99, "PNG", ".png"},  {10, "", ".bin"},     {5, "1", ".bin"},  {6, "0", ".bin"},
        {8, "1", ".bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportExtension(c.type, c.code), c.extension) << c.type << " " << c.code;
}

TEST_F(FolderExport, FlagsFoldersAndFailures)
{
    loadShared("type-4-slaps.an2");
    library().export_record_type.set(4, false);
    const fs::path nested = temp.path() / "a" / "b" / "c";
    exportAllRecordsToFolder(qpath(nested));
    EXPECT_EQ(exportedNames(nested), (std::set<std::string>{"type1.txt", "type2_0.txt"}));

    // An existing file is replaced; a name taken by a folder is reported and the rest written.
    library().export_record_type.set(4, true);
    const fs::path folder = temp.path() / "again";
    fs::create_directories(folder / "type4_2.wsq");
    test_support::write_file(folder / "type4_1.txt", ByteVector(100000, 'x'));
    exportAllRecordsToFolder(qpath(folder));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("String could not be written. Details: ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(qpath(folder / "type4_2.wsq")));
    EXPECT_EQ(test_support::read_file(folder / "type4_1.txt").size(),
              static_cast<std::size_t>(getRecordFieldsTextLength(4, 1)));
    EXPECT_TRUE(fs::is_regular_file(folder / "type4_4.wsq"));

    errors.clear();
    test_support::write_file(temp.path() / "plain", ByteVector{1});
    const fs::path impossible = temp.path() / "plain" / "sub";
    exportAllRecordsToFolder(qpath(impossible));
    EXPECT_EQ(errors, QStringList{"Error: cannot create \r\n" + qpath(impossible) + "\r\n directory."});
}

// What stands in an output folder already: a link is replaced by the exported file itself, whatever
// it names (a file outside, nothing, a folder outside), and nothing outside changes; a folder, FIFO,
// socket or device under an export name is left as it is and named in a message; the user's own
// files that look like temporary ones stay, and what a killed export left under the program's
// temporary mark goes.
TEST_F(FolderExport, WhatStandsInTheFolderIsReplacedOnlyByARenameInsideIt)
{
    loadShared("type-4-slaps.an2");
    const fs::path outside = temp.path() / "outside";
    fs::create_directories(outside / "folder");
    const ByteVector victim{'v', 'i', 'c', 't', 'i', 'm'};
    test_support::write_file(outside / "victim.txt", victim);
    const fs::path out = temp.path() / "out";
    fs::create_directory(out);
    fs::create_symlink("../outside/victim.txt", out / "type1.txt");
    fs::create_symlink("../outside/missing.txt", out / "type2_0.txt");
    fs::create_symlink("../outside/folder", out / "type4_1.txt");
    fs::create_symlink(outside / "victim.txt", out / "type4_1.wsq");

    struct Refused {
        const char* name;
        std::optional<test_support::SpecialFile> kind;  // none: a folder
        fs::file_type type;
    };
    using test_support::SpecialFile;
    const Refused refused[] = {
        {"type4_2.txt", SpecialFile::Fifo, fs::file_type::fifo},
        {"type4_2.wsq", std::nullopt, fs::file_type::directory},
        {"type4_3.txt", SpecialFile::Socket, fs::file_type::socket},
        {"type4_3.wsq", SpecialFile::CharacterDevice, fs::file_type::character},  // root only
    };
    std::vector<const Refused*> made;
    for (const Refused& entry : refused)
        if (entry.kind ? test_support::make_special_file(out / entry.name, *entry.kind)
                       : fs::create_directory(out / entry.name))
            made.push_back(&entry);

    const std::vector<std::string> look_alikes = {"type1.txt.tmp-backup", "typeface.tmp-draft1",
                                                  "type4_4.wsq.tmp-Ab12Cd"};
    for (const std::string& name : look_alikes)
        test_support::write_file(out / name, ByteVector(10, 'u'));
    const std::string stale = "type4_4.wsq" + std::string(codec::kTemporaryMark) + "k1LLedExport";
    test_support::write_file(out / stale, ByteVector(10, 'x'));

    exportAllRecordsToFolder(qpath(out));

    EXPECT_EQ(test_support::read_file(outside / "victim.txt"), victim);
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "missing.txt")));
    EXPECT_TRUE(fs::is_empty(outside / "folder"));
    EXPECT_EQ(exportedNames(outside), (std::set<std::string>{"folder", "victim.txt"}));
    for (const char* name : {"type1.txt", "type2_0.txt", "type4_1.txt", "type4_1.wsq"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::symlink_status(out / name).type(), fs::file_type::regular);
    }
    EXPECT_EQ(test_support::read_file(out / "type1.txt").size(), static_cast<std::size_t>(getRecordFieldsTextLength(1, 0)));
    EXPECT_EQ(test_support::read_file(out / "type4_1.wsq"), ByteVector(imageRecord(4, 0).imageBytes().begin(),
                                                                       imageRecord(4, 0).imageBytes().end()));
    ASSERT_EQ(static_cast<std::size_t>(errors.size()), made.size()) << errors.join("|").toStdString();
    for (std::size_t k = 0; k < made.size(); ++k) {
        SCOPED_TRACE(made[k]->name);
        EXPECT_EQ(fs::symlink_status(out / made[k]->name).type(), made[k]->type);
        EXPECT_TRUE(errors[static_cast<qsizetype>(k)].startsWith(
            "String could not be written. Details: EFCreateError: Unable to create file \"" + qpath(out / made[k]->name) +
            "\": "))
            << errors[static_cast<qsizetype>(k)].toStdString();
        if (made[k]->type != fs::file_type::directory) {
            EXPECT_TRUE(errors[static_cast<qsizetype>(k)].endsWith("not a regular file (a pipe, socket or device)"));
        }
    }
    EXPECT_TRUE(fs::is_empty(out / "type4_2.wsq"));
    for (const std::string& name : look_alikes)
        EXPECT_EQ(test_support::read_file(out / name), ByteVector(10, 'u')) << name;
    EXPECT_FALSE(fs::exists(out / stale));
    EXPECT_TRUE(fs::is_regular_file(out / "type4_4.wsq"));
}

// A shared file cut inside an image record: every file written is the uncut file's export of that
// name, byte for byte; the cut record gets neither listing nor image, and one message names it and
// the files left out.
TEST_F(FolderExport, ARecordCutOffByTheEndOfTheFileIsLeftOutAndNamed)
{
    struct Case {
        const char* file;
        std::int32_t type;
        int index;  // of the record cut, in its type's list
        const char* message;
    };
    const Case cases[] = {
        {"type-14-tip-eji-wsq.an2", 14, 2,
         "Error: Type-14 record, IDC = 03, is cut off by the end of the NIST file (%1 of its %2 bytes are there); "
         "not exported: type14_3.txt, type14_3.wsq."},
        {"type-4-slaps.an2", 4, 3,
         "Error: Type-4 record, IDC = 4, is cut off by the end of the NIST file (%1 of its %2 bytes are there); "
         "not exported: type4_4.txt, type4_4.wsq."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        loadShared(c.file);
        const fs::path whole = temp.path() / (std::string(c.file) + "-whole");
        exportAllRecordsToFolder(qpath(whole));
        ASSERT_TRUE(errors.isEmpty());
        const std::int64_t len = recordAt(c.type, c.index)->len;
        const std::int64_t held = len / 2;
        ByteVector cut_file(file_bytes.begin(), file_bytes.begin() + recordAt(c.type, c.index)->record_start + held);
        loadBuilt(cut_file);
        ASSERT_EQ(recordListCount(c.type), c.index + 1) << "the cut record is read";

        const fs::path cut = temp.path() / (std::string(c.file) + "-cut");
        exportAllRecordsToFolder(qpath(cut));
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(c.message).arg(held).arg(len)});
        // The files of the cut record and of those after it (IDCs 1, 2, ... in these files) are not there.
        std::set<std::string> expected;
        for (const std::string& name : exportedNames(whole)) {
            const std::string prefix = "type" + std::to_string(c.type) + "_";
            if (name.rfind(prefix, 0) != 0 || std::stoi(name.substr(prefix.size())) <= c.index)
                expected.insert(name);
        }
        EXPECT_EQ(exportedNames(cut), expected);
        for (const std::string& name : exportedNames(cut))
            EXPECT_TRUE(test_support::read_file(cut / name) == test_support::read_file(whole / name)) << name;
    }
}

// A file cut inside a record's IDC: the record has none or only part of its IDC, so it is named by
// the IDC the content field lists for it, in the load message, in the export's message and in the
// name of the file left out. The fixtures are type-10-branded-tattoo-mark.an2 cut after "2.002:"
// and after "2.002:0", inside its Type-2 record's IDC "00" (the content field lists 2 US 00).
TEST_F(FolderExport, ARecordCutInsideItsIdcIsNamedByTheContentFieldsIdc)
{
    loadShared("type-10-branded-tattoo-mark.an2");
    const ByteVector whole_file = file_bytes;
    const auto& whole = dynamic_cast<const T_T2&>(*recordAt(2, 0));
    const std::int64_t idc_start = whole.field_start[2];
    const std::int64_t record_start = whole.record_start;
    ASSERT_EQ(std::string(whole_file.begin() + idc_start - 6, whole_file.begin() + idc_start + 2), "2.002:00");
    for (const std::int64_t idc_held : {0, 1}) {
        SCOPED_TRACE(idc_held);
        const std::int64_t held = idc_start + idc_held - record_start;
        errors.clear();
        ASSERT_EQ(loadNistBuffer(ByteVector(whole_file.begin(), whole_file.begin() + idc_start + idc_held)), 1);
        EXPECT_EQ(errors, QStringList{QStringLiteral("Error: Type-2 record length (LEN) = 57 reaches past the end of the "
                                                     "NIST file.\r\nThe Type-2 record, IDC = 00, is cut off: %1 of its "
                                                     "57 bytes are there.")
                                          .arg(held)});
        ASSERT_EQ(recordListCount(2), 1);
        EXPECT_EQ(recordAt(2, 0)->idc, QByteArray("00"));
        EXPECT_EQ(getRecordIdc(2, 1), 0);
        EXPECT_EQ(recordAt(2, 0)->field_grid.value(2), QByteArray("0").left(idc_held)) << "the field shows the file";

        errors.clear();
        const fs::path out = temp.path() / ("cut-idc-" + std::to_string(idc_held));
        exportAllRecordsToFolder(qpath(out));
        EXPECT_EQ(errors, QStringList{QStringLiteral("Error: Type-2 record, IDC = 00, is cut off by the end of the NIST "
                                                     "file (%1 of its 57 bytes are there); not exported: type2_0.txt.")
                                          .arg(held)});
        EXPECT_EQ(exportedNames(out), std::set<std::string>{"type1.txt"});
    }
}

// An export killed at any moment leaves under each final name either nothing or the whole file of
// an export that ran to its end: each file is named only when whole. A later export into the same
// folder finishes it.
TEST_F(FolderExport, AKilledExportLeavesNoCutFileUnderAFinalName)
{
    std::vector<testing_support::BuiltRecord> records;
    std::vector<ByteVector> images;
    for (int idc = 1; idc <= 4; ++idc) {
        images.emplace_back(std::size_t{3} << 20, static_cast<std::uint8_t>(0x40 + idc));
        images.back()[17] = 0xFF;
    }
    for (int idc = 1; idc <= 4; ++idc)
        records.push_back(testing_support::taggedRecord(16, std::to_string(idc),
                                                        {{6, "2048"}, {7, "3072"}, {11, idc % 2 ? "JP2" : "NONE"}},
                                                        &images[static_cast<std::size_t>(idc - 1)]));
    loadBuilt(testing_support::transaction(records));

    const fs::path whole = temp.path() / "whole";
    const auto started = std::chrono::steady_clock::now();
    exportAllRecordsToFolder(qpath(whole));
    const auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    std::map<std::string, ByteVector> expected;
    for (const auto& entry : fs::directory_iterator(whole))
        expected[entry.path().filename().string()] = test_support::read_file(entry.path());
    ASSERT_EQ(expected.size(), 9u);

    constexpr int kKills = 12;
    int cut = 0;  // kills that left the export unfinished
    // On a busy machine the child may run slower than the export timed here: then the kills are
    // spread over a longer time, until some land while a file is being written.
    for (int sweep = 1; sweep <= 4 && cut == 0; ++sweep) {
        for (int kill_at = 1; kill_at <= kKills; ++kill_at) {
            const fs::path folder = temp.path() / ("killed-" + std::to_string(sweep) + "-" + std::to_string(kill_at));
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                exportAllRecordsToFolder(qpath(folder));
                _exit(0);
            }
            std::this_thread::sleep_for(duration * sweep * kill_at / (kKills + 1));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            if (!fs::exists(folder))
                continue;
            std::size_t finished = 0;
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (name.find(codec::kTemporaryMark) != std::string::npos)
                    continue;  // where the file system has no files without a name
                SCOPED_TRACE(name + " after the kill at " + std::to_string(kill_at));
                ASSERT_EQ(expected.count(name), 1u);
                EXPECT_TRUE(test_support::read_file(entry.path()) == expected[name]);
                ++finished;
            }
            if (finished < expected.size()) {
                ++cut;
                // The next export into the folder finishes the job and takes any leftovers away.
                exportAllRecordsToFolder(qpath(folder));
                std::map<std::string, ByteVector> again;
                for (const auto& entry : fs::directory_iterator(folder))
                    again[entry.path().filename().string()] = test_support::read_file(entry.path());
                EXPECT_TRUE(again == expected);
            }
        }
    }
    EXPECT_GT(cut, 0) << "no kill landed while the export was writing";
}

}  // namespace
}  // namespace record_library
