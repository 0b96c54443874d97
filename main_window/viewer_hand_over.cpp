/*
 * Gathers what the image viewer needs about a record (bitmap, bit depth, compression code, density
 * texts, WSQ resolution and comment) and passes it to WindowLinks::ShowImageInViewer. The density
 * texts come only from the record's fields: the ISR code, or SLC with HPS and VPS. The density
 * stamped into the handed-over bitmap falls back to the ppi the picture's stream carried. A record
 * for which the library has a cut-off message is refused with that message instead.
 */
#include "main_window/viewer_hand_over.h"

#include "record_library/images/folder_export.h"
#include "record_library/images/picture_depth.h"
#include "record_library/images/picture_paths.h"
#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"
#include "record_library/model/record_types.h"
#include "record_library/model/records.h"

#include <cmath>

namespace main_window {

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kCentimetresPerInch = 2.54;

QString text(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// Trims first, so " 19.69 " parses. Unparsable text (a blank field included), infinity, NaN, zero
// and negatives all give nullopt.
std::optional<double> positiveNumber(const QByteArray& bytes)
{
    bool ok = false;
    const double value = bytes.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0.0)
        return std::nullopt;
    return value;
}

// Rounds half away from zero to a whole number: 500.126 shows as "500".
QString ppiText(double ppi) { return QString::number(std::llround(ppi)); }

// ISR 0: the least resolution the standard allows the type; ISR 1: the native one of Type-1 NSR.
std::optional<double> scanningResolutionPpi(const record_library::RecordTypeFacts& facts, const QByteArray& isr)
{
    // Only the exact codes "0" and "1" count after trimming. Any other code, or code 1 with no
    // positive number at index 11 of the Type-1 field grid, gives no density.
    const QByteArray code = isr.trimmed();
    if (code == "0")
        return (facts.low_resolution ? 9.84 : 19.69) * kMillimetresPerInch;
    if (code == "1") {
        const auto nsr = positiveNumber(record_library::library().type1_field_grid.value(11));
        if (nsr)
            return *nsr * kMillimetresPerInch;
    }
    return std::nullopt;
}

// The record's own density, horizontal and vertical, in pixels per inch.
std::optional<std::pair<double, double>> recordDensity(const record_library::Record& record)
{
    const int recordType = record.record_type;
    // Dereferenced unchecked, so the record type must be one that recordTypeFacts knows.
    const record_library::RecordTypeFacts& facts = *record_library::recordTypeFacts(recordType);
    std::optional<double> single;
    if (facts.fingerprint)
        single = scanningResolutionPpi(facts, static_cast<const record_library::FingerprintImageRecord&>(record).isr);
    else if (recordType == 8)
        single = scanningResolutionPpi(facts, static_cast<const record_library::T_T8&>(record).isr);
    if (single)
        return std::pair{*single, *single};

    if (facts.has_pixel_scale_fields) {
        const auto& tagged = static_cast<const record_library::TaggedImageRecord&>(record);
        const QByteArray scale = tagged.slc.trimmed();
        // With SLC 1, HPS and VPS are taken as per inch; with SLC 2, as per centimetre (200
        // becomes 508 ppi). Any other scale gives factor 0 and no density.
        const double factor = scale == "1" ? 1.0 : scale == "2" ? kCentimetresPerInch : 0.0;
        const auto horizontal = positiveNumber(tagged.hps);
        const auto vertical = positiveNumber(tagged.vps);
        if (factor > 0.0 && horizontal && vertical)
            return std::pair{*horizontal * factor, *vertical * factor};
    }
    return std::nullopt;
}

}  // namespace

int decodedBitDepth(const record_library::ImageRecord& record)
{
    // Every picture is kept as 24-bit RGB: the depth is what the decode found the data stores.
    if (record.bitmap.isNull())
        return 0;
    // A depth the record already holds wins; otherwise decodedPictureBitDepth works it out from
    // the bitmap.
    if (record.bit_depth > 0)
        return record.bit_depth;
    return record_library::decodedPictureBitDepth(record.bitmap, false);
}

std::pair<QString, QString> pixelDensityTexts(const record_library::Record& record)
{
    if (const auto density = recordDensity(record))
        return {ppiText(density->first), ppiText(density->second)};
    return {kUnknownDensity, kUnknownDensity};
}

QImage pictureWithKnownResolution(const record_library::Record& record, QImage picture)
{
    std::optional<std::pair<double, double>> density = recordDensity(record);
    // -1 stands for no stream ppi, and only a positive value is used below. A record that is
    // neither Type 9 nor an ImageRecord keeps -1.
    std::int32_t streamPpi = -1;
    if (record.record_type == 9)
        streamPpi = static_cast<const record_library::T_T9&>(record).ppi;
    else if (const auto* image = dynamic_cast<const record_library::ImageRecord*>(&record))
        streamPpi = image->ppi;
    if (!density && streamPpi > 0)
        density = std::pair{double(streamPpi), double(streamPpi)};
    if (density && !picture.isNull())
        record_library::setPixelsPerInch(picture, density->first, density->second);
    return picture;
}

ViewerHandOver viewerHandOver(const record_library::Record& record, const QString& transactionFile)
{
    ViewerHandOver handOver;
    handOver.recordType = record.record_type;
    handOver.idc = record_library::integerOr(record.idc, -1);
    handOver.transactionFile = transactionFile;
    std::tie(handOver.horizontalValue, handOver.verticalValue) = pixelDensityTexts(record);
    const int recordType = record.record_type;
    const record_library::RecordTypeFacts& facts = *record_library::recordTypeFacts(recordType);
    // Type 9 returns early, without bit depth or compression code, and always passes its ppi and
    // WSQ comment.
    if (recordType == 9) {
        const auto& minutiae = static_cast<const record_library::T_T9&>(record);
        handOver.bitmap = pictureWithKnownResolution(record, minutiae.bitmap);
        handOver.pixelsPerInch = minutiae.ppi;
        handOver.comment = text(minutiae.wsq_comment);
        return handOver;
    }
    const auto* image = dynamic_cast<const record_library::ImageRecord*>(&record);
    // A record of any other kind goes over with only type, IDC, file name and density texts, and
    // no bitmap.
    if (!image)
        return handOver;
    handOver.bitmap = pictureWithKnownResolution(record, image->bitmap);
    handOver.bitDepth = decodedBitDepth(*image);
    if (facts.viewer_gets_compression_code)
        handOver.compressionCode = text(record_library::compressionCodeOf(record));
    // The fingerprint, friction-ridge and testing types hand over what their WSQ streams say.
    if (facts.viewer_gets_resolution) {
        handOver.pixelsPerInch = image->ppi;
        handOver.comment = text(image->wsq_comment);
    }
    return handOver;
}

bool refuseCutOffRecord(const record_library::Record& record)
{
    const std::optional<QString> message = record_library::cutOffRecordMessage(record);
    if (!message)
        return false;
    record_library::showLibraryError(*message);
    return true;
}

bool handOverToViewer(WindowLinks& links, const record_library::Record& record, const QString& transactionFile)
{
    // Checked before anything is built, so a cut-off record never reaches ShowImageInViewer.
    if (refuseCutOffRecord(record))
        return false;
    links.ShowImageInViewer(viewerHandOver(record, transactionFile));
    return true;
}

}  // namespace main_window
