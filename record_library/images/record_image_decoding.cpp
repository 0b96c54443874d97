#include "record_library/images/record_image_decoding.h"

#include "codec/checked_size.h"
#include "codec/diagnostics.h"
#include "record_library/images/picture_paths.h"
#include "record_library/images/picture_threads.h"
#include "record_library/images/type9_overlays.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/library_state.h"
#include "record_library/model/record_lists.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace record_library {

namespace {

// What differs between the decoders of the types.
struct Member {
    std::int32_t record_type;
    std::string_view label;          // "Type-4", as the messages name the record
    bool reads_plain_wsq;            // "WSQ" counts as "WSQ20" (Types 15, 16, 17 and 99)
    std::string_view unknown_code;   // message after "Error: " + label; empty: none
    BinaryKind packed_kind;          // how packed bits of the type are laid out
    bool stores_ppi;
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

DecodedPicture decodeRaw(const Member& member, Bytes data, std::int64_t width, std::int64_t height)
{
    const RawPictureLayout layout = rawPictureLayout(recordTypeFacts(member.record_type)->raw_colour_planes,
                                                     static_cast<std::int64_t>(data.size()), width, height);
    return layout.colour_planes ? decodeRawColourPlanes(data, width, height, member.label)
                                : decodeRawGrey(data, width, height, member.label);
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
        return decodeRaw(member, data, width, height);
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
    if (member.stores_ppi)
        record.ppi = decoded.ppi;
    // Every type keeps the depth its data stores: the hand-over to the viewer names it.
    if (decoded.bit_depth)
        record.bit_depth = *decoded.bit_depth;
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

// WSQ work lent to the decodes on the picture threads: a decode works in the planes and grey bytes
// of one before it, whichever thread it runs on, so that a large picture's memory is not made anew
// (pages faulted in again) each time it lands on another thread. A decode takes the smallest work
// that holds its picture, or else the largest, which it grows: slaps keep to the large work, prints
// to the small, and no work grows for a picture that another could hold.
struct WsqWork {
    codec::WsqDecoderState state;
    std::vector<std::uint8_t> pixels;
};

class WsqWorks {
public:
    std::unique_ptr<WsqWork> take(std::int64_t samples)
    {
        const std::lock_guard lock(mutex_);
        if (free_.empty())
            return std::make_unique<WsqWork>();
        auto size = [](const std::unique_ptr<WsqWork>& work) {
            return static_cast<std::int64_t>(work->state.plane.capacity());
        };
        auto chosen = free_.begin();
        for (auto work = free_.begin(); work != free_.end(); ++work) {
            const bool holds = size(*work) >= samples;
            const bool chosen_holds = size(*chosen) >= samples;
            if (holds ? !chosen_holds || size(*work) < size(*chosen) : !chosen_holds && size(*work) > size(*chosen))
                chosen = work;
        }
        std::unique_ptr<WsqWork> work = std::move(*chosen);
        free_.erase(chosen);
        return work;
    }

    void giveBack(std::unique_ptr<WsqWork> work)
    {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(work));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<WsqWork>> free_;
};

WsqWorks& wsqWorks()
{
    static WsqWorks works;
    return works;
}

// The members by type, in the order the pass publishes them.
constexpr Member kMembers[] = {
    {3, "Type-3", false, kGreyUnknown, BinaryKind::type6_packed, true, true},
    {4, "Type-4", false, kGreyUnknown, BinaryKind::type6_packed, true, true},
    {5, "Type-5", false, kBinaryUnknown, BinaryKind::type6_packed, true, true},
    {6, "Type-6", false, kBinaryUnknown, BinaryKind::type6_packed, true, true},
    {7, "Type-7", false, kGreyUnknown, BinaryKind::type6_packed, true, true},
    {8, "Type-8", false, kBinaryUnknown, BinaryKind::type8_packed, true, true},
    // Type-10 records keep no resolution or comment.
    {10, "Type-10", false, {}, BinaryKind::type6_packed, false, false},
    {13, "Type-13", false, {}, BinaryKind::type6_packed, true, true},
    {14, "Type-14", false, {}, BinaryKind::type6_packed, true, true},
    {15, "Type-15", true, {}, BinaryKind::type6_packed, true, true},
    {16, "Type-16", true, {}, BinaryKind::type6_packed, true, true},
    {17, "Type-17", true, {}, BinaryKind::type6_packed, true, true},
    // Type-99 records keep resolution but no comment.
    {99, "Type-99", true, {}, BinaryKind::type6_packed, true, false},
};

static_assert(
    [] {
        const auto position = [](std::int32_t type) {
            return std::find(kPictureOrder.begin(), kPictureOrder.end(), type) - kPictureOrder.begin();
        };
        for (std::size_t i = 1; i < std::size(kMembers); ++i)
            if (position(kMembers[i - 1].record_type) >= position(kMembers[i].record_type))
                return false;
        return true;
    }(),
    "the members stand in the order the pass publishes");

const Member* memberOf(std::int32_t record_type)
{
    for (const Member& member : kMembers)
        if (member.record_type == record_type)
            return &member;
    return nullptr;
}

ImageRecord& imageRecordAt(std::int32_t record_type, std::size_t index)
{
    return *static_cast<ImageRecord*>(recordAt(record_type, static_cast<std::int32_t>(index)));
}

// The records of one type, taken on the calling thread before any decode starts.
struct TypeJobs {
    const Member* member = nullptr;
    std::vector<PictureJob> jobs;  // in list order
};

TypeJobs jobsOf(const Member& member)
{
    TypeJobs type{&member, {}};
    const bool tagged = recordTypeFacts(member.record_type)->binary_header_size == 0;
    visitRecordList(library(), member.record_type, [&](auto& list) {
        using Object = typename std::remove_reference_t<decltype(list)>::value_type::element_type;
        if constexpr (std::is_base_of_v<ImageRecord, Object>) {
            type.jobs.reserve(list.size());
            for (const auto& record : list) {
                PictureJob& job = type.jobs.emplace_back();
                // A tagged record without field 999 has no picture, whatever its code.
                job.has_picture = !tagged || record->image_data;
                if (!job.has_picture)
                    continue;
                job.code = codeOf(member, compressionCodeOf(*record));
                job.data = record->imageBytes();
                job.width = dimension(record->hll);
                job.height = dimension(record->vll);
            }
        }
    });
    return type;
}

DecodedPicture decode(const PictureContext& context, const PictureJob& job, const Member& member)
{
    return job.has_picture ? runPath(context, job.code, job.data, job.width, job.height, member) : DecodedPicture{};
}

// Decodes the pictures of the given types and publishes them type after type, in the order given
// and each type's in file order: messages, the "last decoded" values and every record end as a
// decode one after another leaves them, and `published` runs after each type. With more than one
// thread, the records of all the types decode side by side on the picture threads, each with its
// own codec state, before the first is published; with one, each record is decoded and stored in
// turn with the module-wide codec state.
void decodeTypes(std::span<const Member* const> members, const std::function<void(std::int32_t)>& published)
{
    keepPictureMemory();
    std::vector<TypeJobs> types;
    types.reserve(members.size());
    std::size_t total = 0;
    for (const Member* member : members) {
        types.push_back(jobsOf(*member));
        total += types.back().jobs.size();
    }
    auto finish = [&](const TypeJobs& type) {
        library().images_decoded.set(type.member->record_type, 1);
        if (published)
            published(type.member->record_type);
    };
    if (std::min<std::size_t>(static_cast<std::size_t>(pictureThreadCount()), total) <= 1) {
        PictureContext context = defaultPictureContext();
        context.jpeg2000_threads = pictureThreadCount();
        for (const TypeJobs& type : types) {
            for (std::size_t i = 0; i < type.jobs.size(); ++i)
                store(imageRecordAt(type.member->record_type, i), decode(context, type.jobs[i], *type.member),
                      *type.member);
            finish(type);
        }
        return;
    }
    // Every record of the pass, numbered type after type.
    struct PassJob {
        const PictureJob* job;
        const Member* member;
    };
    std::vector<PassJob> pass_jobs;
    pass_jobs.reserve(total);
    for (const TypeJobs& type : types)
        for (const PictureJob& job : type.jobs)
            pass_jobs.push_back({&job, type.member});
    const codec::BitonalState bitonal = codec::bitonal_state_snapshot();
    std::vector<DecodedPicture> results(total);
    std::vector<std::string> codec_lines(total);
    // The largest first, so that the longest decode does not start last.
    std::vector<std::size_t> order(total);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pass_jobs[a].job->data.size() > pass_jobs[b].job->data.size();
    });
    // Pictures decoding side by side share the cores: a library's own threads take a share each,
    // never more than the cores between them.
    const auto share = static_cast<std::int32_t>(
        std::max<std::size_t>(1, static_cast<std::size_t>(pictureThreadCount()) / total));
    runOnPictureThreads(total, [&](std::size_t k) {
        const std::size_t i = order[k];
        const PictureJob& job = *pass_jobs[i].job;
        std::unique_ptr<WsqWork> wsq;
        if (job.has_picture && job.code && job.code->path == DecodePath::wsq)
            wsq = wsqWorks().take(job.width * job.height);
        const PictureContext context{wsq ? &wsq->state : nullptr, &bitonal, share,
                                     wsq ? &wsq->pixels : nullptr};
        codec::MessageCapture capture;
        results[i] = decode(context, job, *pass_jobs[i].member);
        codec_lines[i] = capture.take();
        if (wsq)
            wsqWorks().giveBack(std::move(wsq));
    });
    std::size_t next = 0;
    for (const TypeJobs& type : types) {
        for (std::size_t i = 0; i < type.jobs.size(); ++i, ++next) {
            codec::write_captured(codec_lines[next]);
            store(imageRecordAt(type.member->record_type, i), std::move(results[next]), *type.member);
        }
        finish(type);
    }
}

}  // namespace

void decodeRecordImages(std::int32_t record_type)
{
    const Member* const member = memberOf(record_type);
    if (member)
        decodeTypes(std::span(&member, 1), {});
}

RawPictureLayout rawPictureLayout(bool colour_planes, std::int64_t byte_count, std::int64_t width,
                                  std::int64_t height)
{
    const auto grey = codec::image_byte_count(width, height);
    if (colour_planes && !(grey && byte_count == *grey))
        return {codec::image_byte_count(width, height, 3).value_or(0), true};
    return {grey.value_or(0), false};
}

QString rawPictureError(std::int32_t record_type, std::span<const std::uint8_t> data, std::int64_t width,
                        std::int64_t height, std::int64_t data_size)
{
    const Member* const member = memberOf(record_type);
    if (!member)
        return {};
    const DecodedPicture decoded = decodeRaw(*member, data, width, height);
    if (decoded.picture.isNull())
        return asText(decoded.error);
    // Bytes beyond the picture would be kept but never shown.
    const std::int64_t size = data_size >= 0 ? data_size : static_cast<std::int64_t>(data.size());
    const RawPictureLayout layout =
        rawPictureLayout(recordTypeFacts(record_type)->raw_colour_planes, size, width, height);
    if (size != layout.byte_count)
        return asText(shortDataMessage(member->label, static_cast<std::size_t>(size), layout.byte_count, width, height));
    return {};
}

QString pictureFieldRefusal(std::int32_t record_type, std::int32_t field, QByteArrayView value)
{
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    const Member* const member = memberOf(record_type);
    if (!facts || !member || facts->binary_header_size != 0 || !facts->image_format_fields)
        return {};
    const QString named = QStringLiteral("Error: Type-%1 record field %2 (%3) ").arg(record_type).arg(field);
    const QString ending = QStringLiteral(", as it describes the record's picture; the field was not changed.");
    for (const PictureNumberField& number : facts->picture_number_fields)
        if (number.mnemonic && number.field == field)
            return dimensionFromText(codeText(value)) >= 1
                       ? QString()
                       : named.arg(QLatin1String(number.mnemonic)) +
                             QStringLiteral("must be a whole number from 1 to 9999999999") + ending;
    const CompressionCodePlace& place = facts->compression_code;
    if (!place.mnemonic || place.field != field || codeOf(*member, value.toByteArray()))
        return {};
    QStringList names;
    for (const CompressionCode& code : kGreyCompressionCodes) {
        names.append(QString::fromLatin1(code.name.data(), static_cast<qsizetype>(code.name.size())));
        if (member->reads_plain_wsq && !code.other_name.empty())
            names.append(QString::fromLatin1(code.other_name.data(), static_cast<qsizetype>(code.other_name.size())));
    }
    return named.arg(QLatin1String(place.mnemonic)) + QStringLiteral("must be one of ") +
           names.join(QStringLiteral(", ")) + ending;
}

void decodeType3Images() { decodeRecordImages(3); }
void decodeType4Images() { decodeRecordImages(4); }
void decodeType5Images() { decodeRecordImages(5); }
void decodeType6Images() { decodeRecordImages(6); }
void decodeType7Images() { decodeRecordImages(7); }
void decodeType8Images() { decodeRecordImages(8); }
void decodeType10Images() { decodeRecordImages(10); }
void decodeType13Images() { decodeRecordImages(13); }
void decodeType14Images() { decodeRecordImages(14); }
void decodeType15Images() { decodeRecordImages(15); }
void decodeType16Images() { decodeRecordImages(16); }
void decodeType17Images() { decodeRecordImages(17); }
void decodeType99Images() { decodeRecordImages(99); }

void markImagesChanged(std::int32_t record_type)
{
    if (recordTypeIndex(record_type) < 0)
        return;
    library().images_decoded.set(record_type, 0);
    // The overlays are drawn over these pictures: a new picture needs its minutiae drawn again.
    if (std::find(kMinutiaeImageTypes.begin(), kMinutiaeImageTypes.end(), record_type) != kMinutiaeImageTypes.end())
        library().images_decoded.set(9, 0);
}

void decodeChangedImages(const std::function<void(std::int32_t record_type)>& published)
{
    const auto& lib = library();
    auto changed = [&](std::int32_t record_type) {
        return lib.record_present[record_type] == 1 && lib.images_decoded[record_type] == 0;
    };
    std::vector<const Member*> members;
    for (const Member& member : kMembers)
        if (changed(member.record_type))
            members.push_back(&member);
    decodeTypes(members, published);
    if (changed(9)) {
        drawType9MinutiaeOverlays();
        if (published)
            published(9);
    }
}

}  // namespace record_library
