#include "record_library/editing/kept_pictures.h"

#include "record_library/images/record_image_decoding.h"
#include "record_library/model/library_state.h"
#include "record_library/model/record_lists.h"

#include <algorithm>
#include <exception>
#include <type_traits>

namespace record_library {

namespace {

// Calls visit(list) with the type's list where it holds image records.
template <typename Visit>
void visitImageRecords(std::int32_t record_type, Visit&& visit)
{
    visitRecordList(library(), record_type, [&](auto& list) {
        using Object = typename std::remove_reference_t<decltype(list)>::value_type::element_type;
        if constexpr (std::is_base_of_v<ImageRecord, Object>)
            visit(list);
    });
}

}  // namespace

KeptPictures::KeptPictures(std::int32_t record_type) : record_type_(record_type)
{
    if (library().images_decoded[record_type] != 1)
        return;
    visitImageRecords(record_type, [&](auto& list) {
        decoded_ = true;
        kept_.reserve(list.size());
        for (auto& record : list)
            kept_.push_back({record->imageBytes(), record->hll, record->vll, compressionCodeOf(*record),
                             std::move(record->bitmap), record->ppi, record->bit_depth, record->wsq_comment});
    });
}

void KeptPictures::giveBack()
{
    if (!decoded_)
        return;
    visitImageRecords(record_type_, [&](auto& list) {
        using List = std::remove_reference_t<decltype(list)>;
        const auto sameSource = [](const auto& record, const Kept& kept) {
            const std::span<const std::uint8_t> data = record.imageBytes();
            return !kept.taken && kept.width == record.hll && kept.height == record.vll &&
                   kept.compression == compressionCodeOf(record) && kept.data.size() == data.size() &&
                   std::equal(data.begin(), data.end(), kept.data.begin());
        };
        // Records whose picture did not come back, in file order.
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto& record = *list[i];
            // Mostly the record that stood at the same place.
            auto kept = i < kept_.size() && sameSource(record, kept_[i])
                            ? kept_.begin() + static_cast<std::ptrdiff_t>(i)
                            : std::find_if(kept_.begin(), kept_.end(),
                                           [&](const Kept& k) { return sameSource(record, k); });
            if (kept == kept_.end()) {
                positions.push_back(i);
                continue;
            }
            kept->taken = true;
            record.bitmap = std::move(kept->bitmap);
            record.ppi = kept->ppi;
            record.bit_depth = kept->bit_depth;
            record.wsq_comment = kept->wsq_comment;
        }
        if (positions.empty()) {
            library().images_decoded.set(record_type_, 1);
            return;
        }
        markImagesChanged(record_type_);
        // The decoder walks the type's list: for the time of the decode it holds the changed
        // records alone, so that their messages and results come as a decode of the type gives them.
        List all = std::move(list);
        list.clear();
        for (const std::size_t i : positions)
            list.push_back(std::move(all[i]));
        const auto restore = [&] {
            for (std::size_t k = 0; k < positions.size(); ++k)
                all[positions[k]] = std::move(list[k]);
            list = std::move(all);
        };
        try {
            decodeRecordImages(record_type_);
        } catch (...) {
            restore();
            throw;
        }
        restore();
    });
}

}  // namespace record_library
