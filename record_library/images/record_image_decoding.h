#pragma once
// Decoding the stored image of every record of a type into the record's picture.
//
// Each decoder walks its type's list in file order, picks a path by the record's compression
// code, and leaves in the record: `bitmap` (24-bit RGB; a null picture whenever the image cannot
// be decoded), `ppi` (from a WSQ stream, -1 otherwise or on failure), `bit_depth` (8 for WSQ and
// raw grey, 1 for binary) and `wsq_comment` (from a WSQ stream, empty otherwise). A record that
// fails never stops the walk. At the end the type's images_decoded flag is 1.

#include <cstdint>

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


}  // namespace record_library
