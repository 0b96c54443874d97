#include "record_library/model/records.h"

#include <algorithm>

namespace record_library {

QByteArray compressionCodeOf(const Record& record)
{
    if (const auto* fingerprint = dynamic_cast<const FingerprintImageRecord*>(&record))
        return fingerprint->gca;
    if (const auto* user_defined = dynamic_cast<const T_T7*>(&record))
        return user_defined->gca;
    if (const auto* signature = dynamic_cast<const T_T8*>(&record))
        return signature->srt;
    if (const auto* tagged = dynamic_cast<const TaggedImageRecord*>(&record))
        return tagged->cga;
    return {};
}

std::int64_t FieldOffsets::operator[](std::int32_t field) const
{
    if (field < 0 || field >= size_)
        return 0;
    if (static_cast<std::size_t>(field) < explicit_.size())
        return explicit_[static_cast<std::size_t>(field)];
    if (field >= tail_first_ && field <= tail_last_)
        return tail_value_;
    return 0;
}

void FieldOffsets::set(std::int32_t field, std::int64_t offset)
{
    if (field < 0 || field >= size_)
        return;
    const auto index = static_cast<std::size_t>(field);
    if (index >= explicit_.size()) {
        // Entries between the old end and this one keep what they read as.
        const auto old_size = static_cast<std::int32_t>(explicit_.size());
        if (explicit_.capacity() == 0)
            explicit_.reserve(32);  // most records hold a few dozen fields
        explicit_.resize(index + 1, 0);
        for (std::int32_t f = std::max(old_size, tail_first_); f <= std::min(field, tail_last_); ++f)
            explicit_[static_cast<std::size_t>(f)] = tail_value_;
        if (tail_first_ <= field)
            tail_first_ = field + 1;
    }
    explicit_[index] = offset;
}

void FieldOffsets::clear()
{
    explicit_.clear();
    tail_value_ = 0;
    tail_first_ = 0;
    tail_last_ = -1;
}

void fillAbsentFields(FieldOffsets& starts, FieldOffsets& ends, std::int32_t first, std::int32_t last)
{
    first = std::max(first, 1);
    last = std::min({last, starts.size() - 1, ends.size() - 1});
    if (first > last)
        return;
    // Fields written explicitly: one by one. Beyond them every field is absent and takes the same
    // place, the end of the last field before them.
    const auto written = static_cast<std::int32_t>(std::max(starts.explicit_.size(), ends.explicit_.size()));
    std::int32_t f = first;
    for (; f <= last && f < written; ++f) {
        if (starts[f] == 0) {
            const std::int64_t place = ends[f - 1];
            starts.set(f, place);
            ends.set(f, place);
        }
    }
    if (f > last)
        return;
    const std::int64_t place = ends[f - 1];
    for (FieldOffsets* offsets : {&starts, &ends}) {
        // Entries already set explicitly (none, as f >= written) do not matter; an older tail is
        // replaced where the ranges meet.
        offsets->tail_value_ = place;
        offsets->tail_first_ = f;
        offsets->tail_last_ = last;
    }
}

}  // namespace record_library
