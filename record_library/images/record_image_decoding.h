#pragma once
// Decoding the stored image of every record of a type into the record's picture.
//
// Each decoder walks its type's list in file order, picks a path by the record's compression
// code, and leaves in the record: `bitmap` (24-bit RGB; a null picture whenever the image cannot
// be decoded), `ppi` (from a WSQ stream, -1 otherwise or on failure), `bit_depth` (the depth the
// data stores: 8 for WSQ, raw grey and one component, 24 for three, 32 with alpha, 1 for binary)
// and `wsq_comment` (from a WSQ stream, empty otherwise). A record that fails never stops the walk. At the end the type's images_decoded flag
// is 1.

#include "record_library/model/record_types.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace record_library {

void decodeType3Images();
void decodeType4Images();
void decodeType5Images();
void decodeType6Images();
void decodeType7Images();
void decodeType8Images();
void decodeType10Images();
void decodeType13Images();
void decodeType14Images();
void decodeType15Images();
void decodeType16Images();
void decodeType17Images();
void decodeType99Images();

// The decoder of a record type by number; types without images do nothing.
void decodeRecordImages(std::int32_t record_type);

// How uncompressed data of w x h pixels is read: w x h grey bytes; or, where three colour planes
// are taken (Type 10), the red, green and blue planes unless the data holds exactly w x h bytes.
// byte_count is what the picture is made of (0 for a size that is no picture).
struct RawPictureLayout {
    std::int64_t byte_count = 0;
    bool colour_planes = false;
};
RawPictureLayout rawPictureLayout(bool colour_planes, std::int64_t byte_count, std::int64_t width,
                                  std::int64_t height);

// What the type's decoder says of uncompressed data of w x h pixels, or an empty text when it shows
// every byte of them as the picture: the insertion asks before it stores such data. Data longer
// than the picture gets the words of data that is too short. `data_size`, where given, is the size
// of the whole data of which `data` holds the start that the picture uses.
QString rawPictureError(std::int32_t record_type, std::span<const std::uint8_t> data, std::int64_t width,
                        std::int64_t height, std::int64_t data_size = -1);

// A value for a field that describes the stored picture of a tagged record (the type's picture
// number fields and its compression code, record-type facts) that the picture's reader could not
// take: a width, height or bits per pixel that is no whole number from 1 to 9999999999, a
// compression name the type's decoder does not know. The message naming the field; empty for a
// value it takes and for every other field, which is free text.
QString pictureFieldRefusal(std::int32_t record_type, std::int32_t field, QByteArrayView value);

// One pass over what changed: the pictures of every present type whose images_decoded flag is 0
// decode side by side on the picture threads, then the Type-9 overlays are drawn (when that flag
// is 0 too) on the pictures they match. Results and messages are published type after type in
// kPictureOrder, each type's records in file order, exactly as the decoders one after another
// leave them; `published` runs after each type, so that what a caller shows and reports of a
// type comes between the same messages with one thread or many.
void decodeChangedImages(const std::function<void(std::int32_t record_type)>& published = {});

// The type's pictures are decoded again by the next decodeChangedImages (the parse marks the types
// whose record objects it made anew).
void markImagesChanged(std::int32_t record_type);

// Every record type in the order decodeChangedImages publishes: the order of the type table, but
// Type-9 last, since its overlays are drawn on the pictures of Types 4, 13 and 14.
inline constexpr std::array<std::int32_t, kRecordTypeCount> kPictureOrder = [] {
    std::array<std::int32_t, kRecordTypeCount> order{};
    std::size_t next = 0;
    for (std::int32_t type : kRecordTypes)
        if (type != 9)
            order[next++] = type;
    order[next] = 9;
    return order;
}();

}  // namespace record_library
