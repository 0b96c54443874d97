// Pictures decoded side by side end exactly as one after another: pictures, per-record values,
// messages and their order, the "last decoded" values and the Type-9 overlays; the one pass over
// all types publishes each type after its messages and decodes only what changed.

#include "images_fixture.h"
#include "transaction_builder.h"

#include "codec/codec_settings.h"
#include "record_library/images/picture_paths.h"
#include "record_library/images/picture_threads.h"

#include <atomic>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <thread>

namespace record_library::testing_support {
namespace {

// One image record's decoded state. The defaulted comparison compares bitmaps by content through
// QImage's operator==, so any pixel difference between two runs fails.
struct RecordOutcome {
    QImage bitmap;
    std::int32_t ppi = 0;
    std::int32_t bit_depth = 0;
    QByteArray wsq_comment;
    bool operator==(const RecordOutcome&) const = default;
};

// Everything one pass leaves behind: messages, codec output, each record and each Type-9 overlay
// in list order, and the shared last-decode and WSQ number values. The defaulted == compares all
// of it at once.
struct Outcome {
    QStringList errors;
    std::string codec_lines;  // what the codecs wrote to the error stream
    std::vector<RecordOutcome> records;
    std::vector<RecordOutcome> overlays;
    std::int32_t wsq_width = 0, wsq_height = 0, wsq_ppi = 0, jp2_width = 0, jp2_height = 0;
    QByteArray wsq_comment;
    std::int32_t encoder = 0, software = 0;
    bool operator==(const Outcome&) const = default;
};

class PictureThreads : public ImagesTest {
protected:
    void TearDown() override
    {
        // Puts the count back to 0 after every test, so a count set by one test never reaches the
        // next.
        setPictureThreadCount(0);
        ImagesTest::TearDown();
    }

    // Loads the bytes afresh, decodes every image type in one pass with `threads` threads and
    // reads off what the decode left; the messages carry "published N" after each type.
    Outcome decodeWith(const std::vector<std::uint8_t>& bytes, int threads)
    {
        // Reloading before each run gives the threaded run the same undecoded records as the
        // single-threaded one.
        loadBuilt(bytes);
        lastDecode() = LastDecode{};
        // Values no decode gives, so a path that forgets them shows.
        lastDecode().decoded_wsq_ppi = 12345;
        // The codec settings get the same treatment, so a WSQ path that leaves its numbers unset
        // shows as -7.
        codec::codec_settings().last_wsq_encoder_number = -7;
        codec::codec_settings().last_wsq_software_number = -7;
        setPictureThreadCount(threads);
        ::testing::internal::CaptureStderr();
        // The callback appends to the same errors list the decode writes to, so the list shows
        // where each type was published among its messages.
        decodeChangedImages(recordPublished());
        Outcome outcome;
        // The codecs write their lines to stderr from the picture threads; capturing around the
        // whole pass lets two runs be compared byte for byte.
        outcome.codec_lines = ::testing::internal::GetCapturedStderr();
        outcome.errors = errors;
        // Records are read type by type in kImageTypes order, then by index, so two outcomes line
        // up record for record.
        for (std::int32_t type : kImageTypes)
            for (std::int32_t i = 0; i < recordListCount(type); ++i) {
                const ImageRecord& record = imageRecord(type, i);
                outcome.records.push_back({record.bitmap, record.ppi, record.bit_depth, record.wsq_comment});
            }
        for (const auto& record : library().list_type9_minutiae_data)
            outcome.overlays.push_back({record->bitmap, record->ppi, record->bit_depth, record->wsq_comment});
        const LastDecode& last = lastDecode();
        outcome.wsq_width = last.decoded_wsq_width;
        outcome.wsq_height = last.decoded_wsq_height;
        outcome.wsq_ppi = last.decoded_wsq_ppi;
        outcome.wsq_comment = last.decoded_wsq_comment;
        outcome.jp2_width = last.decoded_jp2_width;
        outcome.jp2_height = last.decoded_jp2_height;
        outcome.encoder = codec::codec_settings().last_wsq_encoder_number;
        outcome.software = codec::codec_settings().last_wsq_software_number;
        return outcome;
    }

    std::function<void(std::int32_t)> recordPublished()
    {
        // For Type-14 this appends "published 14".
        return [this](std::int32_t type) { errors.append(QStringLiteral("published %1").arg(type)); };
    }

    void expectSameWithThreads(const std::vector<std::uint8_t>& bytes, std::initializer_list<int> counts = {4})
    {
        // The single-threaded run is the reference; the field-by-field checks name the part that
        // differs before the whole comparison covers the rest, such as the last-decode values.
        const Outcome alone = decodeWith(bytes, 1);
        for (int threads : counts) {
            SCOPED_TRACE(threads);
            const Outcome side_by_side = decodeWith(bytes, threads);
            EXPECT_EQ(side_by_side.errors, alone.errors);
            EXPECT_EQ(side_by_side.codec_lines, alone.codec_lines);
            ASSERT_EQ(side_by_side.records.size(), alone.records.size());
            for (std::size_t i = 0; i < alone.records.size(); ++i)
                EXPECT_TRUE(side_by_side.records[i] == alone.records[i]) << "record " << i;
            EXPECT_TRUE(side_by_side == alone);
        }
    }
};

TEST_F(PictureThreads, EverySharedFileAsAlone)
{
    for (const std::string& name : sharedFiles()) {
        SCOPED_TRACE(name);
        // Every shared file is run at the default of 4 threads.
        expectSameWithThreads(test_support::read_file(ansiFile(name)));
    }
}

// Failing and good records interleaved, of a binary and a tagged type: the messages and the
// codecs' lines come in file order, and the last WSQ values are those of the last WSQ record, here
// a broken one.
TEST_F(PictureThreads, MessagesInFileOrder)
{
    // cut keeps the first half of the stream and no_soi changes its second byte; grey holds six
    // samples, too few for the 3 x 3 record.
    const ByteVector wsq = test_support::read_file(test_support::testdata_dir() / "wsq" / "fp-1.wsq");
    const ByteVector cut(wsq.begin(), wsq.begin() + static_cast<std::ptrdiff_t>(wsq.size() / 2));
    ByteVector no_soi = wsq;
    no_soi[1] = 0;
    const ByteVector grey = {1, 2, 3, 4, 5, 6};
    const ByteVector jp2 = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    loadBuilt(transaction({}));
    std::vector<BuiltRecord> records;
    // Three rounds put good WSQ records between failing grey ones, so any message published out of
    // file order shows up in the comparison.
    for (int i = 0; i < 3; ++i) {
        records.push_back(fingerprintRecord(4, 3 * i + 1, 545, 622, 1, wsq));
        records.push_back(fingerprintRecord(4, 3 * i + 2, 3, 3, 0, grey));
        records.push_back(fingerprintRecord(4, 3 * i + 3, 2, 1, 7, grey));
    }
    records.push_back(fingerprintRecord(4, 10, 545, 622, 1, no_soi));
    records.push_back(fingerprintRecord(4, 11, 545, 622, 1, wsq));
    // The cut stream comes after a good one, so a run that kept the good record's values would
    // show a nonzero width.
    records.push_back(fingerprintRecord(4, 12, 545, 622, 1, cut));
    records.push_back(taggedRecord(14, "1", {{3, "1"}, {6, "4"}, {7, "2"}, {11, "JP2"}}, &jp2));
    records.push_back(taggedRecord(14, "2", {{3, "1"}, {6, "2"}, {7, "1"}, {11, "NONE"}}, &grey));
    records.push_back(taggedRecord(14, "3", {{3, "1"}, {6, "9"}, {7, "9"}, {11, "NONE"}}, &grey));
    const ByteVector bytes = transaction(records);
    const Outcome alone = decodeWith(bytes, 1);
    // The reference run is checked first, so the comparison runs against an outcome known to hold
    // seven error messages and codec output.
    EXPECT_EQ(alone.errors.filter(QStringLiteral("Error")).size(), 7);
    EXPECT_NE(alone.codec_lines.find("ERROR"), std::string::npos);
    EXPECT_EQ(alone.wsq_width, 0);
    expectSameWithThreads(bytes);
}

// The lossless JPEG header readers and the WSQ readers write their lines from the picture threads:
// damaged streams of both, large and small and interleaved, give the lines of one thread.
TEST_F(PictureThreads, LosslessJpegAndWsqLinesInFileOrder)
{
    const ByteVector jpegl = test_support::read_file(test_support::fixtures_dir() / "jpegl" / "grey8-sv4.jpl");
    // Returns the index of the first 0xFF followed by code. If there is none, it records a failure
    // and returns 0 so the test can go on.
    const auto at = [&](std::uint8_t code) {
        for (std::size_t i = 0; i + 1 < jpegl.size(); ++i)
            if (jpegl[i] == 0xFF && jpegl[i + 1] == code)
                return i;
        ADD_FAILURE() << "no marker " << int{code};
        return std::size_t{0};
    };
    ByteVector bad_frame = jpegl;
    bad_frame[at(0xC3) + 9] = 2;  // two components in a segment for one
    ByteVector bad_scan = jpegl;
    bad_scan[at(0xDA) + 4] = 3;
    // Keeps the stream only up to 20 bytes past that marker.
    const ByteVector cut_jpegl(jpegl.begin(), jpegl.begin() + static_cast<std::ptrdiff_t>(at(0xDA) + 20));
    const ByteVector wsq = test_support::read_file(test_support::testdata_dir() / "wsq" / "fp-1.wsq");
    const ByteVector cut_wsq(wsq.begin(), wsq.begin() + static_cast<std::ptrdiff_t>(wsq.size() / 3));
    ByteVector no_sof = wsq;
    // Only the first 0xFF 0xA2 pair is changed, to 0xFF 0xB2; the break stops the loop there.
    for (std::size_t i = 0; i + 1 < no_sof.size(); ++i)
        if (no_sof[i] == 0xFF && no_sof[i + 1] == 0xA2) {
            no_sof[i + 1] = 0xB2;
            break;
        }
    loadBuilt(transaction({}));
    std::vector<BuiltRecord> records;
    // idc numbers the twelve Type-4 records 1 to 12 across both rounds.
    int idc = 1;
    for (int i = 0; i < 2; ++i) {
        records.push_back(fingerprintRecord(4, idc++, 37, 23, 3, bad_frame));
        records.push_back(fingerprintRecord(4, idc++, 545, 622, 1, cut_wsq));
        records.push_back(fingerprintRecord(4, idc++, 37, 23, 3, bad_scan));
        records.push_back(fingerprintRecord(4, idc++, 545, 622, 1, wsq));
        records.push_back(fingerprintRecord(4, idc++, 37, 23, 3, cut_jpegl));
        records.push_back(fingerprintRecord(4, idc++, 545, 622, 1, no_sof));
    }
    records.push_back(taggedRecord(14, "1", {{3, "1"}, {6, "37"}, {7, "23"}, {11, "JPEGL"}}, &bad_scan));
    records.push_back(taggedRecord(14, "2", {{3, "1"}, {6, "545"}, {7, "622"}, {11, "WSQ20"}}, &cut_wsq));
    records.push_back(taggedRecord(14, "3", {{3, "1"}, {6, "37"}, {7, "23"}, {11, "JPEGL"}}, &bad_frame));
    const ByteVector bytes = transaction(records);
    const Outcome alone = decodeWith(bytes, 1);
    // Each function name must appear in the reference output, which shows that the damaged streams
    // reached those readers before the threaded run is compared.
    for (const char* line : {"getc_frame_header_jpegl", "getc_scan_header", "getc_marker_wsq", "jpegl_decode_mem"})
        EXPECT_NE(alone.codec_lines.find(line), std::string::npos) << line;
    // This case is compared at eight threads.
    expectSameWithThreads(bytes, {8});
}

// Records of four types stored against type order, a Type-9 record over a Type-4 print: each
// type's messages, then the type, in type order with Type-9 last; nothing when nothing changed;
// a marked type alone.
TEST_F(PictureThreads, OnePassPublishesEachTypeAfterItsMessages)
{
    const ByteVector wsq = test_support::read_file(test_support::testdata_dir() / "wsq" / "fp-1.wsq");
    const ByteVector grey = {1, 2, 3, 4, 5, 6};
    // The records are stored as Type-14, Type-9, Type-8, Type-3 and two Type-4 records, yet the
    // expected list below follows type order 3, 4, 8, 14, then 9.
    const ByteVector bytes = transaction({
        taggedRecord(14, "2", {{3, "1"}, {6, "3"}, {7, "2"}, {11, "XYZ"}}, &grey),
        taggedRecord(9, "1", {{3, "1"}, {4, "U"}}, nullptr),
        signatureRecord(2, 3, 2, 2, grey),
        fingerprintRecord(3, 3, 3, 2, 9, grey),
        fingerprintRecord(4, 1, 545, 622, 1, wsq),
        fingerprintRecord(4, 4, 3, 2, 7, grey),
    });
    const Outcome alone = decodeWith(bytes, 1);
    // Each type's messages come before its "published" line. Type-14 publishes without a message,
    // and Type-9 comes last although it is stored second.
    EXPECT_EQ(alone.errors, QStringList({"Error: Type-3 record grayscale compression algorithm is unknown",
                                         "published 3",
                                         "Error: Type-4 record grayscale compression algorithm is unknown",
                                         "published 4",
                                         "Error: Type-8 record Vectorized image data is not supported",
                                         "published 8", "published 14", "published 9"}));
    ASSERT_EQ(alone.overlays.size(), 1u);
    // The one Type-9 overlay takes the bitmap and ppi of the first Type-4 record, the WSQ print.
    EXPECT_EQ(alone.overlays[0].bitmap, imageRecord(4, 0).bitmap);
    EXPECT_EQ(alone.overlays[0].ppi, imageRecord(4, 0).ppi);
    expectSameWithThreads(bytes);

    // The loop runs after the pass above, so at both counts every type is already decoded. A
    // further pass publishes nothing, and marking Type-3 alone republishes only that type, its
    // message first.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        setPictureThreadCount(threads);
        errors.clear();
        decodeChangedImages(recordPublished());
        EXPECT_TRUE(errors.isEmpty());
        markImagesChanged(3);
        decodeChangedImages(recordPublished());
        EXPECT_EQ(errors, QStringList({"Error: Type-3 record grayscale compression algorithm is unknown",
                                       "published 3"}));
    }
}

TEST(PictureThreadPool, RunsEveryJobOnceAndRethrowsTheFirstFailure)
{
    setPictureThreadCount(4);
    // Each of the 100 jobs counts its own runs, and the set collects the ids of the threads that
    // ran them, which must number no more than 4.
    std::vector<std::atomic<int>> runs(100);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    runOnPictureThreads(runs.size(), [&](std::size_t i) {
        ++runs[i];
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    for (const auto& count : runs)
        EXPECT_EQ(count.load(), 1);
    EXPECT_LE(threads.size(), 4u);
    try {
        // Jobs 3 and 7 both throw; the exception that reaches the caller carries "3", the lower
        // index. ADD_FAILURE catches a call that returns normally.
        runOnPictureThreads(10, [](std::size_t i) {
            if (i == 3 || i == 7)
                throw std::runtime_error(std::to_string(i));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "3");
    }
    // A count of 1 reads back as 1, while after 0 the count read back is at least 1.
    setPictureThreadCount(1);
    EXPECT_EQ(pictureThreadCount(), 1);
    setPictureThreadCount(0);
    EXPECT_GE(pictureThreadCount(), 1);
}

}  // namespace
}  // namespace record_library::testing_support
