#include "record_library/images/record_image_decoding.h"

#include "codec/diagnostics.h"
#include "record_library/images/picture_paths.h"
#include "record_library/images/picture_threads.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/library_state.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace record_library {

namespace {

// What differs between the decoders of the types.
struct Member {
    std::int32_t record_type;
    std::string_view label;          // "Type-4", as the messages name the record
    bool reads_plain_wsq;            // "WSQ" counts as "WSQ20" (Types 15, 16, 17 and 99)
    bool raw_colour_planes;          // uncompressed pictures are three colour planes (Type 10)
    std::string_view unknown_code;   // message after "Error: " + label; empty: none
    BinaryKind packed_kind;          // how packed bits of the type are laid out
    bool stores_ppi_and_depth;
    bool stores_comment;
};

constexpr std::string_view kGreyUnknown = " record grayscale compression algorithm is unknown";
constexpr std::string_view kBinaryUnknown = " record Unknown image data compression algorithm";

std::string withLabel(std::string_view label, std::string_view text)
{
    return "Error: " + std::string(label) + std::string(text);
}

// The code of a record as its type spells it; null when the type knows no such code.
const CompressionCode* codeOf(const Member& member, const QByteArray& text)
{
    const RecordTypeFacts& facts = *recordTypeFacts(member.record_type);
    return facts.bitonal ? binaryCompressionCode(codeText(text))
                         : greyCompressionCode(codeText(text), facts.compression_code.spelling, member.reads_plain_wsq);
}

DecodedPicture runPath(const PictureContext& context, const CompressionCode* code, Bytes data, std::int64_t width,
                       std::int64_t height, const Member& member)
{
    if (!code) {
        DecodedPicture result;
        if (!member.unknown_code.empty())
            result.error = withLabel(member.label, member.unknown_code);
        return result;
    }
    switch (code->path) {
    case DecodePath::raw:
        return member.raw_colour_planes ? decodeRawColourPlanes(data, width, height, member.label)
                                        : decodeRawGrey(data, width, height, member.label);
    case DecodePath::wsq: return decodeWsq(context, data);
    case DecodePath::jpeg: return decodeJpeg(data);
    case DecodePath::png: return decodeWithQt(data, "png");
    case DecodePath::jpeg2000: return decodeJpeg2000(context, data);
    case DecodePath::packed_bits: return decodeBinary(context, data, width, height, member.packed_kind, member.label);
    case DecodePath::group4: return decodeBinary(context, data, width, height, BinaryKind::group4, member.label);
    case DecodePath::vectorized: {
        DecodedPicture result;
        result.error = withLabel(member.label, " record Vectorized image data is not supported");
        return result;
    }
    }
    return {};
}

QString asText(const std::string& text) { return QString::fromStdString(text); }

void store(ImageRecord& record, DecodedPicture decoded, const Member& member)
{
    publishDecodeReports(decoded);
    if (!decoded.warning.empty())
        showLibraryError(asText(decoded.warning));
    if (!decoded.error.empty())
        showLibraryError(asText(decoded.error));
    record.bitmap = std::move(decoded.picture);
    if (member.stores_ppi_and_depth) {
        record.ppi = decoded.ppi;
        if (decoded.bit_depth)
            record.bit_depth = *decoded.bit_depth;
    }
    if (member.stores_comment)
        record.wsq_comment = QByteArray::fromStdString(decoded.wsq_comment);
}

std::int64_t dimension(const QByteArray& text) { return dimensionFromText(std::string_view(text.constData(), text.size())); }


// What a record's decode needs, taken on the calling thread before any decode starts.
struct PictureJob {
    bool has_picture = false;
    const CompressionCode* code = nullptr;
    Bytes data;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// WSQ work states lent to the decodes on the picture threads, the last one given back lent first:
// a decode works in the planes of one before it, whichever thread it runs on, so a large picture's
// planes are not made anew (pages faulted in again) each time it lands on another thread.
class WsqStates {
public:
    std::unique_ptr<codec::WsqDecoderState> take()
    {
        const std::lock_guard lock(mutex_);
        if (free_.empty())
            return std::make_unique<codec::WsqDecoderState>();
        std::unique_ptr<codec::WsqDecoderState> state = std::move(free_.back());
        free_.pop_back();
        return state;
    }

    void giveBack(std::unique_ptr<codec::WsqDecoderState> state)
    {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(state));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<codec::WsqDecoderState>> free_;
};

WsqStates& wsqStates()
{
    static WsqStates states;
    return states;
}

// Decodes side by side on the picture threads, each with its own codec state, then stores the
// results in file order on the calling thread: messages, the "last decoded" values and every
// record end as a decode one after another leaves them. With one thread each record is decoded
// and stored in turn with the module-wide codec state.
template <typename List>
void decodeList(List& list, const Member& member)
{
    keepPictureMemory();
    const bool tagged = recordTypeFacts(member.record_type)->binary_header_size == 0;
    std::vector<PictureJob> jobs;
    jobs.reserve(list.size());
    for (auto& record : list) {
        PictureJob& job = jobs.emplace_back();
        // A tagged record without field 999 has no picture, whatever its code.
        job.has_picture = !tagged || record->image_data;
        if (!job.has_picture)
            continue;
        job.code = codeOf(member, compressionCodeOf(*record));
        job.data = record->imageBytes();
        job.width = dimension(record->hll);
        job.height = dimension(record->vll);
    }
    auto decode = [&member](const PictureContext& context, const PictureJob& job) {
        return job.has_picture ? runPath(context, job.code, job.data, job.width, job.height, member)
                               : DecodedPicture{};
    };
    const int threads = std::min<int>(pictureThreadCount(), static_cast<int>(jobs.size()));
    if (threads <= 1) {
        PictureContext context = defaultPictureContext();
        context.jpeg2000_threads = pictureThreadCount();
        for (std::size_t i = 0; i < jobs.size(); ++i)
            store(*list[i], decode(context, jobs[i]), member);
    } else {
        const codec::BitonalState bitonal = codec::bitonal_state_snapshot();
        std::vector<DecodedPicture> results(jobs.size());
        std::vector<std::string> codec_lines(jobs.size());
        // The largest first, so that the longest decode does not start last.
        std::vector<std::size_t> order(jobs.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return jobs[a].data.size() > jobs[b].data.size(); });
        runOnPictureThreads(jobs.size(), [&](std::size_t k) {
            const std::size_t i = order[k];
            std::unique_ptr<codec::WsqDecoderState> wsq = wsqStates().take();
            const PictureContext context{wsq.get(), &bitonal, pictureThreadCount()};
            codec::MessageCapture capture;
            results[i] = decode(context, jobs[i]);
            codec_lines[i] = capture.take();
            wsqStates().giveBack(std::move(wsq));
        });
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            codec::write_captured(codec_lines[i]);
            store(*list[i], std::move(results[i]), member);
        }
    }
    library().images_decoded.set(member.record_type, 1);
}

}  // namespace

void decodeType3Images()
{
    decodeList(library().list_type3_low_resolution_grayscale_fingerprint_image,
               {3, "Type-3", false, false, kGreyUnknown, BinaryKind::type6_packed, true, true});
}

void decodeType4Images()
{
    decodeList(library().list_type4_high_resolution_grayscale_fingerprint_image,
               {4, "Type-4", false, false, kGreyUnknown, BinaryKind::type6_packed, true, true});
}

void decodeType5Images()
{
    decodeList(library().list_type5_low_resolution_binary_fingerprint_image,
               {5, "Type-5", false, false, kBinaryUnknown, BinaryKind::type6_packed, true, true});
}

void decodeType6Images()
{
    decodeList(library().list_type6_high_resolution_binary_fingerprint_image,
               {6, "Type-6", false, false, kBinaryUnknown, BinaryKind::type6_packed, true, true});
}

void decodeType7Images()
{
    decodeList(library().list_type7_user_defined_image,
               {7, "Type-7", false, false, kGreyUnknown, BinaryKind::type6_packed, true, true});
}

void decodeType8Images()
{
    decodeList(library().list_type8_signature_image,
               {8, "Type-8", false, false, kBinaryUnknown, BinaryKind::type8_packed, true, true});
}

void decodeType10Images()
{
    // Type-10 records keep no resolution, depth or comment.
    decodeList(library().list_type10_facial_and_smt_image,
               {10, "Type-10", false, true, {}, BinaryKind::type6_packed, false, false});
}

void decodeType13Images()
{
    decodeList(library().list_type13_variable_resolution_latent_image,
               {13, "Type-13", false, false, {}, BinaryKind::type6_packed, true, true});
}

void decodeType14Images()
{
    decodeList(library().list_type14_variable_resolution_tenprint_fingerprint_image,
               {14, "Type-14", false, false, {}, BinaryKind::type6_packed, true, true});
}

void decodeType15Images()
{
    decodeList(library().list_type15_variable_resolution_palmprint_image,
               {15, "Type-15", true, false, {}, BinaryKind::type6_packed, true, true});
}

void decodeType16Images()
{
    decodeList(library().list_type16_variable_resolution_user_defined_testing_image,
               {16, "Type-16", true, false, {}, BinaryKind::type6_packed, true, true});
}

void decodeType17Images()
{
    decodeList(library().list_type17_iris_image,
               {17, "Type-17", true, false, {}, BinaryKind::type6_packed, true, true});
}

void decodeType99Images()
{
    // Type-99 records keep resolution and depth but no comment.
    decodeList(library().list_type99_cbeff_biometric_data,
               {99, "Type-99", true, false, {}, BinaryKind::type6_packed, true, false});
}

void decodeRecordImages(std::int32_t record_type)
{
    switch (record_type) {
    case 3: decodeType3Images(); break;
    case 4: decodeType4Images(); break;
    case 5: decodeType5Images(); break;
    case 6: decodeType6Images(); break;
    case 7: decodeType7Images(); break;
    case 8: decodeType8Images(); break;
    case 10: decodeType10Images(); break;
    case 13: decodeType13Images(); break;
    case 14: decodeType14Images(); break;
    case 15: decodeType15Images(); break;
    case 16: decodeType16Images(); break;
    case 17: decodeType17Images(); break;
    case 99: decodeType99Images(); break;
    default: break;
    }
}

}  // namespace record_library
