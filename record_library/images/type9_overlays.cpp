#include "record_library/images/type9_overlays.h"

#include "record_library/images/minutiae_overlay.h"
#include "record_library/images/picture_threads.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"

namespace record_library {

namespace {

// Resolution assumed for a Type-4 picture without a WSQ resolution: the standard's minimum
// scanning resolution for fingerprints.
constexpr std::int32_t kType4DefaultPpi = 500;

double cellNumber(const MinutiaeGrid& grid, int column, int row)
{
    bool ok = false;
    const double value = grid.cell(column, row).trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

std::vector<MinutiaCell> minutiaeOf(const T_T9& record)
{
    std::vector<MinutiaCell> minutiae;
    if (!record.minutiae_grid)
        return minutiae;
    const MinutiaeGrid& grid = *record.minutiae_grid;
    for (int row = 1; row < grid.rowCount(); ++row)
        minutiae.push_back({cellNumber(grid, 1, row), cellNumber(grid, 2, row), cellNumber(grid, 3, row)});
    return minutiae;
}

void applyMatch(std::int32_t type9_index, T_T9& minutiae_record, const ImageRecord& image_record,
                std::int32_t units, std::int32_t horizontal_scale, std::int32_t vertical_scale)
{
    minutiae_record.ppi = image_record.ppi;
    minutiae_record.bit_depth = image_record.bit_depth;
    minutiae_record.wsq_comment = image_record.wsq_comment;
    if (minutiae_record.fmt == "S")
        minutiae_record.bitmap =
            drawMinutiaeOverlay(type9_index, image_record.bitmap, units, horizontal_scale, vertical_scale);
    else
        minutiae_record.bitmap = image_record.bitmap;
}

// The last record of the list whose IDC matches, or null.
template <typename List>
const typename List::value_type::element_type* lastMatch(const List& images, std::int32_t image_type,
                                                         const T_T9& record)
{
    if (library().record_present[image_type] != 1)
        return nullptr;
    // A Type-9 IDC that is no number counts as 0, an image record's as 1: they never match.
    const std::int32_t idc = integerOr(record.idc, 0);
    for (auto image = images.rbegin(); image != images.rend(); ++image)
        if (integerOr((*image)->idc, 1) == idc)
            return image->get();
    return nullptr;
}

// Each match replaces everything an earlier one gave, so the record takes the last: Type-14
// records before Type-13 ones before Type-4 ones.
void drawOverlay(std::int32_t type9_index, T_T9& record)
{
    const auto& lib = library();
    auto withScale = [&](const TaggedImageRecord& image) {
        applyMatch(type9_index, record, image, integerOr(image.slc, 0), integerOr(image.hps, 0),
                   integerOr(image.vps, 0));
    };
    if (const T_T14* tenprint = lastMatch(lib.list_type14_variable_resolution_tenprint_fingerprint_image, 14, record)) {
        withScale(*tenprint);
    } else if (const T_T13* latent = lastMatch(lib.list_type13_variable_resolution_latent_image, 13, record)) {
        withScale(*latent);
    } else if (const T_T4* print = lastMatch(lib.list_type4_high_resolution_grayscale_fingerprint_image, 4, record)) {
        const std::int32_t ppi = print->ppi > 0 ? print->ppi : kType4DefaultPpi;
        applyMatch(type9_index, record, *print, 1, ppi, ppi);
    }
}

}  // namespace

QImage drawMinutiaeOverlay(std::int32_t type9_index, const QImage& source, std::int32_t scale_units,
                           std::int32_t horizontal_scale, std::int32_t vertical_scale)
{
    const auto& list = library().list_type9_minutiae_data;
    if (type9_index < 0 || static_cast<std::size_t>(type9_index) >= list.size())
        return {};
    const T_T9& record = *list[static_cast<std::size_t>(type9_index)];
    return drawMinutiaeMarks(source, minutiaeOf(record), std::string_view(record.crp.constData(), record.crp.size()),
                             std::string_view(record.dlt.constData(), record.dlt.size()),
                             overlayScale(scale_units, horizontal_scale, vertical_scale));
}

void drawType9MinutiaeOverlays()
{
    auto& lib = library();
    auto& minutiae_records = lib.list_type9_minutiae_data;
    // The pictures the overlays are drawn on, where they are not decoded yet.
    if (!minutiae_records.empty()) {
        for (std::int32_t image_type : {4, 13, 14})
            if (lib.record_present[image_type] == 1 && lib.images_decoded[image_type] == 0)
                decodeRecordImages(image_type);
    }
    // Each overlay reads the image records and writes its own Type-9 record only.
    runOnPictureThreads(minutiae_records.size(), [&](std::size_t i) {
        drawOverlay(static_cast<std::int32_t>(i), *minutiae_records[i]);
    });
    lib.images_decoded.set(9, 1);
}

}  // namespace record_library
