// The parse driver: the walk of the content field, refills, and loading from memory and disk.

#include "library_fixture.h"
#include "shared_files_expected.h"

#include "record_library/model/queries.h"

#include "record_library/model/native_file_names.h"

#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace record_library::testing {
namespace {

using ParseDriver = LibraryTest;

// Packs v into four bytes, most significant first, each cast keeping only the low eight bits of
// its shift; for example, 23 gives the bytes 00 00 00 17 (hex).
std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Builds a binary Type-4 record: a big-endian LEN, one IDC byte, 13 fixed header bytes taken as
// they stand, then image_bytes filler bytes 'p'.
std::string type4Record(int idc, std::size_t image_bytes)
{
    // LEN counts the whole record: 4 + 1 + 13 = 18 header bytes plus the image, so type4Record(1,
    // 5) has LEN 23 and is exactly 23 bytes long.
    return be32(static_cast<std::uint32_t>(18 + image_bytes)) + static_cast<char>(idc) +
           std::string("\x01\x02\xff\xff\xff\xff\xff\x00\x00\x10\x00\x10\x00", 13) + std::string(image_bytes, 'p');
}

// A Type-1 record whose CNT is given as it stands.
std::string type1WithCnt(const std::string& cnt) { return taggedRecord(1, {{2, "0300"}, {3, cnt}}); }

// The Type-1 content field lists two Type-4 records (IDC 1 and 2); the second object's length of 7
// shows they are kept in file order. After a walk that completes, every create_record_objects flag
// is expected at 0, unlike the aborted walk in Type11EntryEndsTheParse.
TEST_F(ParseDriver, RecordsOfTheContentFieldLandInTheirLists)
{
    ASSERT_EQ(loadText(type1Record({{4, 1}, {4, 2}}) + type4Record(1, 5) + type4Record(2, 7)), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    const RecordLibrary& lib = library();
    ASSERT_EQ(lib.list_type4_high_resolution_grayscale_fingerprint_image.size(), 2u);
    EXPECT_EQ(lib.list_type4_high_resolution_grayscale_fingerprint_image[1]->image_data_length, 7);
    EXPECT_EQ(lib.record_present[1], 1);
    EXPECT_EQ(lib.record_present[4], 1);
    EXPECT_EQ(lib.record_present[2], 0);
    for (std::int32_t type : kRecordTypes)
        EXPECT_EQ(lib.create_record_objects[type], 0);
}

TEST_F(ParseDriver, IdcOfTheContentFieldIsComparedAsANumber)
{
    // The content field is "1 US 1 RS 4 US 03": one record, Type-4 with IDC "03", which must match
    // the record's IDC byte 3 as the number 3, not as text.
    loadText(type1WithCnt("1\x1f" "1\x1e" "4\x1f" "03") + type4Record(3, 1));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

    errors.clear();
    // A listed IDC of 5 against a record IDC of 3 gives exactly one message, yet the record is
    // still kept in its list.
    loadText(type1WithCnt("1\x1f" "1\x1e" "4\x1f" "5") + type4Record(3, 1));
    EXPECT_EQ(errors, QStringList{"Error: Record Type-4 Image designation character (IDC) = 3\r\n"
                                  "does not match IDC specified in\r\n"
                                  "Type-1 record File content (CNT) field where IDC = 5"});
    EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.size(), 1u);

    errors.clear();
    // "A1" loses its 'A' and is compared as 1, so it matches IDC 1 without any message.
    loadText(type1WithCnt("1\x1f" "1\x1e" "4\x1f" "A1") + type4Record(1, 1));  // non-digits are dropped
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
}

TEST_F(ParseDriver, UnknownTypeIsReportedAndTheWalkGoesOn)
{
    // Two entries are listed, Type-50 IDC 0 and Type-4 IDC 0; the unknown type must be the first
    // message and must not stop the Type-4 record from being read.
    const std::string file = type1WithCnt("1\x1f" "2\x1e" "50\x1f" "0\x1e" "4\x1f" "0") + type4Record(0, 3);
    loadText(file);
    ASSERT_GE(errors.size(), 1);
    EXPECT_EQ(errors[0], "Error: Unknown Record Type (50) found in NIST file.");
    EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.size(), 1u);
}

TEST_F(ParseDriver, Type11EntryEndsTheParse)
{
    // A Type-11 entry ends the whole walk, so the Type-4 entry after it is never read, and the
    // create flag for Type-4 stays at 1 because the walk did not complete.
    loadText(type1WithCnt("1\x1f" "2\x1e" "11\x1f" "7\x1e" "4\x1f" "1") + type4Record(1, 3));
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), "Error: unable to decode Record Type = 11, IDC = 7\r\nExiting...");
    EXPECT_TRUE(library().list_type4_high_resolution_grayscale_fingerprint_image.empty());
    EXPECT_EQ(library().create_record_objects[4], 1);  // flags stay as they were
}

TEST_F(ParseDriver, TypesWithoutObjectsAreSteppedOverByTheirLength)
{
    // Field 999 holds the separator bytes FS and GS and the text "2.001:"; a walk that scanned
    // this record for separators would stop inside it, so only stepping over it by its LEN reaches
    // the next record correctly.
    const std::string skipped = taggedRecord(18, {{2, "4"}, {3, "ignored"}, {999, std::string("\x1c\x1d" "2.001:", 8)}});
    const std::string new_type = taggedRecord(98, {{2, "5"}, {3, "x"}});
    const std::string file = type1WithCnt("1\x1f" "3\x1e" "18\x1f" "4\x1e" "98\x1f" "5\x1e" "10\x1f" "6") + skipped +
                             new_type + taggedRecord(10, {{2, "6"}, {11, "NONE"}});
    loadText(file);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    EXPECT_EQ(library().list_type10_facial_and_smt_image.size(), 1u);
    EXPECT_EQ(library().record_present[18], 1);
    EXPECT_EQ(library().record_present[98], 1);
    // record_present marks the Type-18 record as met, while isRecordTypePresent(18) is expected to
    // answer 0; the test pins both answers.
    EXPECT_EQ(isRecordTypePresent(18), 0);
    EXPECT_EQ(isRecordTypePresent(10), 1);
}

TEST_F(ParseDriver, Type1FieldBeyondTheGridIsReportedAndSkipped)
{
    // 1.020 as the last field: the reader answers 4, the parse still reads the records.
    const std::string type1 = taggedRecord(1, {{2, "0300"}, {3, "1\x1f" "1\x1e" "4\x1f" "1"}, {20, "extra"}});
    // Field 1.020 lies outside the Type-1 field grid: one message, and the listed Type-4 record is
    // still read.
    loadText(type1 + type4Record(1, 2));
    EXPECT_EQ(errors, QStringList{"Error: Type-1 record invalid tag_tf = 20"});
    EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.size(), 1u);

    setBuffer(type1);
    // readType1Record's answer depends on where the stray field sits: 4 when 1.020 is the record's
    // last field, 0 when 1.003 follows it.
    EXPECT_EQ(readType1Record(), 4);
    setBuffer(taggedRecord(1, {{2, "0300"}, {20, "extra"}, {3, "1\x1f" "0"}}));
    EXPECT_EQ(readType1Record(), 0);
}

TEST_F(ParseDriver, Type1RecordPositionsAndErrors)
{
    setBuffer(taggedRecord(1, {{2, "0300"}, {3, "1\x1f" "0"}, {5, "20260101"}, {7, "x"}}));
    ASSERT_EQ(readType1Record(), 0);
    const T_T1& t1 = library().type1_record;
    // Field 1.006 is absent, so its start and end both sit at the end of field 1.005, giving an
    // empty range.
    EXPECT_EQ(t1.field_start[6], t1.field_end[5]);
    EXPECT_EQ(t1.field_end[6], t1.field_end[5]);
    EXPECT_EQ(t1.cnt, QByteArray("1\x1f" "0"));
    EXPECT_EQ(t1.record_end, library().buffer_length);

    errors.clear();
    // A buffer that begins with a Type-2 record is refused with code 1, and position_in_buffer
    // stays at 0.
    setBuffer(taggedRecord(2, {{2, "00"}}));
    EXPECT_EQ(readType1Record(), 1);
    EXPECT_EQ(errors, QStringList{"Error: Type-1 invalid message type = 2"});
    EXPECT_EQ(library().position_in_buffer, 0);
}

// Parsing the same buffer again must reuse the existing record objects, compared by address, and
// keep a bitmap already set on them.
TEST_F(ParseDriver, RefillKeepsObjectsAndPicturesAndDropsStalePointers)
{
    const std::string file = type1Record({{4, 1}, {10, 2}}) + type4Record(1, 4) + taggedRecord(10, {{2, "2"}, {5, "old"}, {999, "img"}});
    ASSERT_EQ(loadText(file), 1);
    T_T4* fingerprint = library().list_type4_high_resolution_grayscale_fingerprint_image.at(0).get();
    T_T10* face = library().list_type10_facial_and_smt_image.at(0).get();
    fingerprint->bitmap = QImage(2, 2, QImage::Format_RGB888);
    parseAllRecords();
    EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.at(0).get(), fingerprint);
    EXPECT_EQ(library().list_type10_facial_and_smt_image.at(0).get(), face);
    EXPECT_EQ(fingerprint->bitmap.width(), 2);
    EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.size(), 1u);

    // Field 5 removed, parsed again into the same objects: the Type-10 row keeps its old text while
    // its positions say absent; a Type-2 grid would be emptied.
    const std::string changed = type1Record({{4, 1}, {10, 2}}) + type4Record(1, 4) + taggedRecord(10, {{2, "2"}, {999, "img"}});
    // Field 5 is dropped and the buffer is parsed again into the same objects. For Type-10 the
    // grid keeps "old" while the empty start/end range says the field is absent.
    replaceBuffer(std::vector<std::uint8_t>(changed.begin(), changed.end()));
    parseAllRecords();
    EXPECT_EQ(face->field_grid.value(5), "old");
    EXPECT_EQ(face->field_start[5], face->field_end[5]);

    // A refill that stops before a record leaves that record pointing at nothing.
    const std::string broken = type1Record({{4, 1}, {10, 2}}) + type4Record(1, 4) + "garbage";
    // The Type-10 record is replaced by bytes that are not a record, so the refill never reaches
    // it. Its pointers are cleared instead of pointing into the replaced buffer.
    replaceBuffer(std::vector<std::uint8_t>(broken.begin(), broken.end()));
    parseAllRecords();
    EXPECT_EQ(face->image_data, nullptr);
    EXPECT_EQ(face->image_data_length, 0);
    // The Type-4 image starts 18 header bytes after the record, which follows the Type-1 record in
    // the new buffer.
    EXPECT_EQ(fingerprint->image_data, library().buffer.data() + type1Record({{4, 1}, {10, 2}}).size() + 18);
}

TEST_F(ParseDriver, Type2RefillEmptiesItsValues)
{
    // Unlike Type-10 above, a Type-2 record parsed again without field 5 has that grid value
    // emptied.
    ASSERT_EQ(loadText(type1Record({{2, 0}}) + taggedRecord(2, {{2, "00"}, {5, "old"}})), 1);
    const std::string changed = type1Record({{2, 0}}) + taggedRecord(2, {{2, "00"}});
    replaceBuffer(std::vector<std::uint8_t>(changed.begin(), changed.end()));
    parseAllRecords();
    EXPECT_EQ(library().list_type2_user_defined_descriptive_text.at(0)->field_grid.value(5), "");
}

TEST_F(ParseDriver, RefillMeetingMoreRecordsThanListedMakesNewObjects)
{
    // The first load makes one Type-4 object. The refill meets two, so the second object must be
    // created, not skipped or reported.
    ASSERT_EQ(loadText(type1Record({{4, 1}}) + type4Record(1, 4)), 1);
    const std::string more = type1Record({{4, 1}, {4, 2}}) + type4Record(1, 4) + type4Record(2, 4);
    replaceBuffer(std::vector<std::uint8_t>(more.begin(), more.end()));
    parseAllRecords();
    EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.size(), 2u);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
}

TEST_F(ParseDriver, ZeroLengthOrForeignDataIsRefusedAndTheLoadedFileStays)
{
    ASSERT_EQ(loadText(type1Record({{4, 1}}) + type4Record(1, 4)), 1);
    const auto loaded_length = library().buffer_length;
    // Tests three refusals: an empty buffer, data that is not a record, and a Type-2 record first.
    // Each one gives the same message, while the length and records of the earlier load remain.
    for (const std::string& foreign : {std::string(), std::string("GIF89a....."), std::string("2.001:20\x1c")}) {
        errors.clear();
        EXPECT_EQ(loadText(foreign), 0);
        EXPECT_EQ(errors, QStringList{"Error: not a NIST file: the data does not begin with a Type-1 record."});
        EXPECT_EQ(library().buffer_length, loaded_length);
        EXPECT_EQ(getRecordCount(4), 1);
    }
}

// A Unix socket bound at a path, as a server leaves one.
class Listening {
public:
    // Binds an AF_UNIX stream socket at path so that a socket node exists there; bound_ stays
    // false if the socket call fails or the name does not fit.
    explicit Listening(const QString& path) : socket_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        // The address is zeroed, so the sun_path name ends with a zero byte only when it is
        // shorter than sun_path; the check below keeps that true.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toUtf8();
        if (socket_ < 0 || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        // bind creates the socket node at the path; the test only needs the node, so no listen
        // follows.
        bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Listening()
    {
        // A failed socket call leaves -1, and nothing is closed in that case.
        if (socket_ >= 0)
            ::close(socket_);
    }
    // Copying is deleted so that two objects never close the same descriptor.
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
    bool ok() const { return bound_; }

private:
    int socket_;
    bool bound_ = false;
};

TEST_F(ParseDriver, ReadNistFileFailuresKeepTheLoadedFile)
{
    ASSERT_EQ(loadText(type1Record({{4, 1}}) + type4Record(1, 4)), 1);
    test_support::TempDir dir;
    const QString missing = QString::fromStdString((dir.path() / "missing.an2").string());
    const QString folder = QString::fromStdString(dir.path().string());
    const QString foreign = QString::fromStdString((dir.path() / "picture.an2").string());
    test_support::write_file(dir.path() / "picture.an2", {'P', '5', '\n'});
    // A FIFO nobody writes to would hold an open that waits; a pipe holding a whole transaction (as
    // the shell gives <(zcat x.an2.gz)) is no file either.
    const QString fifo = QString::fromStdString((dir.path() / "waiting.an2").string());
    // Nobody opens this FIFO for writing, so a reader that opened it blocking would wait forever.
    // The read must recognise it as no regular file.
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string held = type1Record({{4, 1}}) + type4Record(1, 9);
    // The whole small transaction fits in the pipe's buffer, so this write returns at once with
    // every byte written.
    ASSERT_EQ(write(ends[1], held.data(), held.size()), static_cast<ssize_t>(held.size()));
    // /proc/self/fd names the read end of the pipe. It holds a valid transaction yet must still be
    // refused as no regular file.
    const QString piped = QStringLiteral("/proc/self/fd/%1").arg(ends[0]);
    const QString notRegular = QStringLiteral("Error: not a regular file (a pipe, socket or device). Unable to read file:\r\n");
    const QString socket = QString::fromStdString((dir.path() / "listening.an2").string());
    const Listening listening(socket);
    ASSERT_TRUE(listening.ok());
    const QString dangling = QString::fromStdString((dir.path() / "dangling.an2").string());
    // The link names a file that does not exist.
    std::filesystem::create_symlink(dir.path() / "gone.an2", dir.path() / "dangling.an2");
    const QString loop = QString::fromStdString((dir.path() / "loop.an2").string());
    // The link names itself, so following it never ends.
    std::filesystem::create_symlink(dir.path() / "loop.an2", dir.path() / "loop.an2");
    const std::pair<QString, QString> cases[] = {
        {missing, "Error: file not found. Unable to read file:\r\n" + missing},
        {folder, "Error: a folder, not a file. Unable to read file:\r\n" + folder},
        {dangling, "Error: a dangling link (the file it names does not exist). Unable to read file:\r\n" + dangling},
        {loop, "Error: a link loop (the links lead back to themselves). Unable to read file:\r\n" + loop},
        {foreign, "Error: not a NIST file: it does not begin with a Type-1 record. Unable to read file:\r\n" + foreign},
        {fifo, notRegular + fifo},
        {socket, notRegular + socket},
        {piped, notRegular + piped},
        {QStringLiteral("/dev/null"), notRegular + "/dev/null"},
    };
    // Each failure must give exactly its own message and leave the one Type-4 record of the
    // earlier load in place.
    for (const auto& [path, message] : cases) {
        errors.clear();
        EXPECT_EQ(readNistFile(path), 0);
        EXPECT_EQ(errors, QStringList{message});
        EXPECT_EQ(getRecordCount(4), 1);
    }
    // The pipe ends stay open through the cases, so the /proc path stays valid while it is tried.
    close(ends[0]);
    close(ends[1]);
    const std::string good = type1Record({{4, 1}}) + type4Record(1, 9);
    test_support::write_file(dir.path() / "good.an2", std::vector<std::uint8_t>(good.begin(), good.end()));
    EXPECT_EQ(readNistFile(QString::fromStdString((dir.path() / "good.an2").string())), 1);
    // A file that is read successfully after all those failures replaces the load, and file_size
    // is set to its byte count.
    EXPECT_EQ(library().file_size, static_cast<std::int64_t>(good.size()));
    EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.at(0)->image_data_length, 9);
}

// Names are the system's bytes and need not be UTF-8: a Latin-1 name and bytes that are no text
// load like any other; the name in a message shows each such byte as U+FFFD.
TEST_F(ParseDriver, ANameThatIsNotUtf8LoadsAndIsShownWithReplacementCharacters)
{
    test_support::TempDir dir;
    const std::string good = type1Record({{4, 1}}) + type4Record(1, 6);
    // Three names: a Latin-1 byte E9, the bytes FF FE that are no UTF-8, and a valid UTF-8 name.
    // All load the same way.
    for (const std::string name : {"lat\xE9.an2", "bad\xFF\xFE.an2", "caf\xC3\xA9.an2"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = dir.path() / name;
        test_support::write_file(path, std::vector<std::uint8_t>(good.begin(), good.end()));
        errors.clear();
        // fileNameFromNative turns the system's name bytes into a QString that readNistFile can
        // open again.
        ASSERT_EQ(readNistFile(fileNameFromNative(QByteArray::fromStdString(path.string()))), 1);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.at(0)->image_data_length, 6);
    }
    const QString missing = fileNameFromNative(QByteArray::fromStdString((dir.path() / "gone\xE9.an2").string()));
    EXPECT_EQ(readNistFile(missing), 0);
    // The lone E9 byte appears in the message as a single U+FFFD.
    EXPECT_EQ(errors, QStringList{"Error: file not found. Unable to read file:\r\n" +
                                  QString::fromStdString(dir.path().string()) + QString::fromUtf16(u"/gone\uFFFD.an2")});
}

// Reads reuse the block of the buffer the last load replaced: files of other sizes one after the
// other (and a file that is refused between them) each give exactly their own bytes and records.
TEST_F(ParseDriver, FilesReadOneAfterTheOtherEachGiveTheirOwnBytes)
{
    test_support::TempDir dir;
    // The sizes shrink, grow and repeat, so each read must work whether the earlier buffer was
    // larger, smaller or the same size.
    const std::vector<std::size_t> image_sizes = {3000, 10, 5000, 5000, 1, 7000};
    for (std::size_t index = 0; index < image_sizes.size(); ++index) {
        SCOPED_TRACE(index);
        const std::string text = type1Record({{4, 1}}) + type4Record(1, image_sizes[index]);
        const auto path = dir.path() / ("f" + std::to_string(index) + ".an2");
        test_support::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        if (index == 3) {
            // A refused 9000-byte file is read just before the second 5000-byte file, and must not
            // leave its bytes in that file's buffer.
            test_support::write_file(dir.path() / "foreign.an2", std::vector<std::uint8_t>(9000, 'x'));
            EXPECT_EQ(readNistFile(QString::fromStdString((dir.path() / "foreign.an2").string())), 0);
        }
        ASSERT_EQ(readNistFile(QString::fromStdString(path.string())), 1);
        const RecordLibrary& lib = library();
        std::vector<std::uint8_t> expected(text.begin(), text.end());
        // The buffer holds the file followed by one zero byte, as BufferKeepsASpareZeroByte
        // checks.
        expected.push_back(0);
        EXPECT_EQ(lib.buffer, expected);
        EXPECT_EQ(lib.buffer_length, static_cast<std::int64_t>(text.size()));
        ASSERT_EQ(lib.list_type4_high_resolution_grayscale_fingerprint_image.size(), 1u);
        EXPECT_EQ(lib.list_type4_high_resolution_grayscale_fingerprint_image[0]->image_data_length,
                  static_cast<std::int64_t>(image_sizes[index]));
    }
}

// A released file leaves no bytes and no records behind, and the files read after it go into its
// block as long as they fit (a batch reads all its files into one block); a larger one gets its own.
TEST_F(ParseDriver, AReleasedFileLeavesNothingAndTheNextFileTakesItsBlock)
{
    test_support::TempDir dir;
    const auto read = [&dir](const std::string& name, std::size_t image_size) {
        const std::string text = type1Record({{4, 1}}) + type4Record(1, image_size);
        const auto path = dir.path() / name;
        test_support::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(readNistFile(QString::fromStdString(path.string())), 1);
        std::vector<std::uint8_t> expected(text.begin(), text.end());
        expected.push_back(0);
        EXPECT_EQ(library().buffer, expected);
        EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image.at(0)->image_data_length,
                  static_cast<std::int64_t>(image_size));
    };
    read("first.an2", 50000);
    // The address of the first file's block, which later reads are expected to reuse.
    const std::uint8_t* block = library().buffer.data();
    for (const std::size_t image_size : {10, 60000, 3000}) {
        SCOPED_TRACE(image_size);
        // After a release, the buffer and length are empty and no records of either type are
        // counted.
        releaseLoadedFile();
        EXPECT_TRUE(library().buffer.empty());
        EXPECT_EQ(library().buffer_length, 0);
        EXPECT_EQ(getRecordCount(1), 0);
        EXPECT_EQ(getRecordCount(4), 0);
        read("next.an2", image_size);
        // For images of 10, 60000 and 3000 bytes, the test expects the same data address as the
        // first read.
        EXPECT_EQ(library().buffer.data(), block);
    }
    releaseLoadedFile();
    // An image of 3 << 20 = 3145728 bytes is expected to get a block at a different address.
    read("large.an2", 3 << 20);
    EXPECT_NE(library().buffer.data(), block);
}

TEST_F(ParseDriver, BufferKeepsASpareZeroByte)
{
    ASSERT_EQ(loadText(type1Record({})), 1);
    const RecordLibrary& lib = library();
    // The vector holds one byte more than buffer_length, and that last byte is zero.
    ASSERT_EQ(static_cast<std::int64_t>(lib.buffer.size()), lib.buffer_length + 1);
    EXPECT_EQ(lib.buffer.back(), 0);
    EXPECT_EQ(lib.read_inserted_image_size, 1);
}

// A file that ends inside a record: one message, naming the record (its own IDC once the file
// holds it whole, else the content field's) and how many of its bytes are there; nothing about the
// records the content field lists after it, which the file no longer holds. Every record of every
// shared file is cut inside its first tag, its LEN, its IDC, half way and one byte short.
TEST_F(ParseDriver, AFileCutInsideARecordReportsThatRecordOnce)
{
    for (const ExpectedFile& file : expectedFiles()) {
        const auto bytes = test_support::read_file(test_support::testdata_dir() / "ansi" / file.name);
        // Entries of the content field are split at RS; the first entry is "1" US the record
        // count, not a record.
        QList<QByteArray> listed = file.type1_fields[2].value.split('\x1e');
        listed.removeFirst();  // "1" US the count
        ASSERT_EQ(listed.size(), static_cast<qsizetype>(file.records.size())) << file.name;
        for (std::size_t k = 0; k < file.records.size(); ++k) {
            const ExpectedRecord& record = file.records[k];
            // Each entry is type US IDC, so field 1 is the IDC the content field gives for record
            // k.
            const QByteArray listed_idc = listed[static_cast<qsizetype>(k)].split('\x1f').value(1);
            // A record with no value_start in its first field is binary; one with it is tagged.
            const bool binary = record.fields[0].value_start < 0;
            // The number of bytes a binary record must hold before its IDC counts as whole: 33 for
            // Type-7, 12 for Type-8, otherwise 18.
            const std::int64_t header = record.type == 7 ? 33 : record.type == 8 ? 12 : 18;
            // Each record is cut at 2, 9 and 14 bytes in, at half its LEN and one byte short of
            // its end.
            for (const std::int64_t held : {std::int64_t{2}, std::int64_t{9}, std::int64_t{14}, record.len / 2, record.len - 1}) {
                const std::int64_t cut = record.start + held;
                const std::string what = std::string(file.name) + " cut at " + std::to_string(cut);
                // A binary LEN is whole at 4 bytes; a tagged LEN is whole once the cut reaches the
                // end of its first field's value.
                const bool len_whole = binary ? held >= 4 : cut >= record.fields[0].value_end;
                // Once the IDC is whole, the message names the record's own IDC; before that it
                // uses the IDC from the content field.
                const bool idc_whole = binary ? held >= header : cut >= record.fields[1].value_end;
                const QString idc = QString::fromLatin1(idc_whole ? record.idc : listed_idc);
                // A complete LEN gives the "reaches past the end" message with the held byte
                // count; an incomplete LEN gives the "before its length is complete" message.
                const QString expected =
                    len_whole ? QStringLiteral("Error: Type-%1 record length (LEN) = %2 reaches past the end of the NIST file.\r\n"
                                               "The Type-%1 record, IDC = %3, is cut off: %4 of its %2 bytes are there.")
                                    .arg(record.type)
                                    .arg(record.len)
                                    .arg(idc)
                                    .arg(held)
                              : QStringLiteral("Error: the NIST file ends inside the Type-%1 record, IDC = %2, before its "
                                               "length (LEN) is complete: %3 of its bytes are there.")
                                    .arg(record.type)
                                    .arg(idc)
                                    .arg(held);
                errors.clear();
                // A file cut short still loads with code 1; the message is the only sign of the
                // cut.
                ASSERT_EQ(loadNistBuffer(std::span(bytes.data(), static_cast<std::size_t>(cut))), 1) << what;
                EXPECT_EQ(errors, QStringList{expected}) << what;
                // parse_stopped_at always names the IDC from the content field, even when the
                // record's own IDC is shown in the message.
                EXPECT_EQ(library().parse_stopped_at,
                          QStringLiteral("Record Type = %1, IDC = %2").arg(record.type).arg(QString::fromLatin1(listed_idc)))
                    << what;
                // The records the file still holds whole are all there.
                std::int32_t whole_of_type = 0;
                // Counts the earlier records of the same type, which the cut file still holds
                // whole.
                for (std::size_t j = 0; j < k; ++j)
                    whole_of_type += file.records[j].type == record.type ? 1 : 0;
                EXPECT_GE(getRecordCount(record.type), whole_of_type) << what;
            }
        }
    }
}

// The case as it was met: a file of four Type-4 records cut inside the second one.
TEST_F(ParseDriver, AFourPrintFileCutInsideItsSecondPrint)
{
    const auto bytes = test_support::read_file(test_support::testdata_dir() / "ansi" / "type-4-slaps.an2");
    // At 120000 bytes the second Type-4 record has 15475 of its 27783 bytes, so it begins at
    // 120000 - 15475 = 104525.
    ASSERT_EQ(loadNistBuffer(std::span(bytes.data(), 120000)), 1);
    EXPECT_EQ(errors, QStringList{"Error: Type-4 record length (LEN) = 27783 reaches past the end of the NIST file.\r\n"
                                  "The Type-4 record, IDC = 2, is cut off: 15475 of its 27783 bytes are there."});
    ASSERT_EQ(getRecordCount(4), 2);
    // The cut record is kept with the image bytes that are present: 15475 - 18 header bytes =
    // 15457.
    EXPECT_EQ(library().list_type4_high_resolution_grayscale_fingerprint_image[1]->image_data_length, 15475 - 18);

    // A file that ends just where a listed record would begin keeps its messages.
    errors.clear();
    // Cutting at 104525, exactly where the second record would begin, gives the two older messages
    // instead of the cut-off message.
    ASSERT_EQ(loadNistBuffer(std::span(bytes.data(), 104525)), 1);
    EXPECT_EQ(errors, (QStringList{"Error reading Type-4 record: position_in_buffer >= buffer_length",
                                   "Error: unable to decode Record Type = 4, IDC = 02\r\nExiting..."}));
}

}  // namespace
}  // namespace record_library::testing

