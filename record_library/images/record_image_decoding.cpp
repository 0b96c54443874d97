#include "record_library/images/record_image_decoding.h"

#include "record_library/images/picture_paths.h"
#include "record_library/model/library_state.h"

#include <QString>

#include <string>
#include <string_view>

namespace record_library {

namespace {

enum class Path { raw_grey, raw_colour, wsq, jpeg, png, jpeg2000, binary, vectorized, unknown };

// Compression codes are compared exactly, case included, without trimming.
Path greyNumberPath(QByteArrayView code)
{
    if (code == "0")
        return Path::raw_grey;
    if (code == "1")
        return Path::wsq;
    if (code == "2" || code == "3")
        return Path::jpeg;
    if (code == "4" || code == "5")
        return Path::jpeg2000;
    if (code == "6")
        return Path::png;
    return Path::unknown;
}

Path greyNamePath(QByteArrayView code, bool accepts_plain_wsq)
{
    if (code == "NONE")
        return Path::raw_grey;
    if (code == "WSQ20" || (accepts_plain_wsq && code == "WSQ"))
        return Path::wsq;
    if (code == "JPEGB" || code == "JPEGL")
        return Path::jpeg;
    if (code == "JP2" || code == "JP2L")
        return Path::jpeg2000;
    if (code == "PNG")
        return Path::png;
    return Path::unknown;
}

Path binaryPath(QByteArrayView code)
{
    if (code == "0" || code == "1")
        return Path::binary;
    if (code == "2")
        return Path::vectorized;
    return Path::unknown;
}

struct Member {
    std::int32_t record_type;
    std::string_view label;  // "Type-4", as the messages name the record
    bool stores_ppi_and_depth;
    bool stores_comment;
};

QString message(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string labelled(std::string_view before, std::string_view label, std::string_view after)
{
    return std::string(before) + std::string(label) + std::string(after);
}

DecodedPicture runPath(Path path, Bytes data, std::int64_t width, std::int64_t height, QByteArrayView code,
                       BinaryKind packed_kind, const Member& member)
{
    switch (path) {
    case Path::raw_grey:
        return decodeRawGrey(data, width, height, member.label);
    case Path::raw_colour:
        return decodeRawColourPlanes(data, width, height, member.label);
    case Path::wsq:
        return decodeWsq(data);
    case Path::jpeg:
        return decodeWithQt(data, "jpeg");
    case Path::png:
        return decodeWithQt(data, "png");
    case Path::jpeg2000:
        return decodeJpeg2000(data);
    case Path::binary:
        return decodeBinary(data, width, height, code == "1" ? BinaryKind::group4 : packed_kind, member.label);
    case Path::vectorized: {
        DecodedPicture result;
        result.error = labelled("Error: ", member.label, " record Vectorized image data is not supported");
        return result;
    }
    case Path::unknown:
        break;
    }
    return {};
}

void store(ImageRecord& record, DecodedPicture decoded, const Member& member)
{
    if (!decoded.warning.empty())
        showLibraryError(message(decoded.warning));
    if (!decoded.error.empty())
        showLibraryError(message(decoded.error));
    record.bitmap = std::move(decoded.picture);
    if (member.stores_ppi_and_depth) {
        record.ppi = decoded.ppi;
        if (decoded.bit_depth)
            record.bit_depth = *decoded.bit_depth;
    }
    if (member.stores_comment)
        record.wsq_comment = QByteArray::fromStdString(decoded.wsq_comment);
}

template <typename List, typename ChoosePath, typename Width, typename Height>
void decodeList(List& list, const Member& member, ChoosePath choose_path, Width width_text, Height height_text,
                std::string_view unknown_message, BinaryKind packed_kind = BinaryKind::type8_packed)
{
    for (auto& record : list) {
        const QByteArray code = choose_path.code(*record);
        DecodedPicture decoded;
        const bool tagged = member.record_type >= 10;
        if (tagged && !record->image_data) {
            store(*record, std::move(decoded), member);
            continue;
        }
        const Path path = choose_path(code);
        if (path == Path::unknown) {
            if (!unknown_message.empty())
                decoded.error = std::string(unknown_message);
        } else {
            decoded = runPath(path, record->imageBytes(), dimensionFromText(width_text(*record).toStdString()),
                              dimensionFromText(height_text(*record).toStdString()), code, packed_kind, member);
        }
        store(*record, std::move(decoded), member);
    }
    library().images_decoded.set(member.record_type, 1);
}

template <typename Record>
struct GcaGrey {
    QByteArray code(const Record& r) const { return r.gca; }
    Path operator()(QByteArrayView code) const { return greyNumberPath(code); }
};

template <typename Record>
struct GcaBinary {
    QByteArray code(const Record& r) const { return r.gca; }
    Path operator()(QByteArrayView code) const { return binaryPath(code); }
};

struct Type7Code {
    QByteArray code(const T_T7& r) const { return r.gca; }
    Path operator()(QByteArrayView code) const
    {
        const Path by_number = greyNumberPath(code);
        return by_number != Path::unknown ? by_number : greyNamePath(code, false);
    }
};

struct Type8Code {
    QByteArray code(const T_T8& r) const { return r.srt; }
    Path operator()(QByteArrayView code) const { return binaryPath(code); }
};

struct CgaCode {
    bool accepts_plain_wsq = false;
    bool colour_planes = false;
    QByteArray code(const TaggedImageRecord& r) const { return r.cga; }
    Path operator()(QByteArrayView code) const
    {
        const Path path = greyNamePath(code, accepts_plain_wsq);
        return (colour_planes && path == Path::raw_grey) ? Path::raw_colour : path;
    }
};

const auto hllOf = [](const auto& r) { return r.hll; };
const auto vllOf = [](const auto& r) { return r.vll; };

template <typename List>
void decodeGreyFingerprints(List& list, std::int32_t type, std::string_view label)
{
    using Record = typename List::value_type::element_type;
    const Member member{type, label, true, true};
    decodeList(list, member, GcaGrey<Record>{}, hllOf, vllOf,
               labelled("Error: ", label, " record grayscale compression algorithm is unknown"));
}

template <typename List>
void decodeBinaryFingerprints(List& list, std::int32_t type, std::string_view label)
{
    using Record = typename List::value_type::element_type;
    const Member member{type, label, true, true};
    decodeList(list, member, GcaBinary<Record>{}, hllOf, vllOf,
               labelled("Error: ", label, " record Unknown image data compression algorithm"), BinaryKind::type6_packed);
}

template <typename List>
void decodeTagged(List& list, std::int32_t type, std::string_view label, CgaCode codes, bool stores_comment)
{
    const Member member{type, label, type != 10, stores_comment};
    decodeList(list, member, codes, hllOf, vllOf, {});
}

}  // namespace

void decodeType3Images()
{
    decodeGreyFingerprints(library().list_type3_low_resolution_grayscale_fingerprint_image, 3, "Type-3");
}

void decodeType4Images()
{
    decodeGreyFingerprints(library().list_type4_high_resolution_grayscale_fingerprint_image, 4, "Type-4");
}

void decodeType5Images()
{
    decodeBinaryFingerprints(library().list_type5_low_resolution_binary_fingerprint_image, 5, "Type-5");
}

void decodeType6Images()
{
    decodeBinaryFingerprints(library().list_type6_high_resolution_binary_fingerprint_image, 6, "Type-6");
}

void decodeType7Images()
{
    const Member member{7, "Type-7", true, true};
    decodeList(library().list_type7_user_defined_image, member, Type7Code{}, hllOf, vllOf,
               "Error: Type-7 record grayscale compression algorithm is unknown");
}

void decodeType8Images()
{
    const Member member{8, "Type-8", true, true};
    decodeList(library().list_type8_signature_image, member, Type8Code{}, hllOf, vllOf,
               "Error: Type-8 record Unknown image data compression algorithm");
}

void decodeType10Images()
{
    decodeTagged(library().list_type10_facial_and_smt_image, 10, "Type-10", CgaCode{false, true}, false);
}

void decodeType13Images()
{
    decodeTagged(library().list_type13_variable_resolution_latent_image, 13, "Type-13", CgaCode{false, false}, true);
}

void decodeType14Images()
{
    decodeTagged(library().list_type14_variable_resolution_tenprint_fingerprint_image, 14, "Type-14",
                 CgaCode{false, false}, true);
}

void decodeType15Images()
{
    decodeTagged(library().list_type15_variable_resolution_palmprint_image, 15, "Type-15", CgaCode{true, false}, true);
}

void decodeType16Images()
{
    decodeTagged(library().list_type16_variable_resolution_user_defined_testing_image, 16, "Type-16",
                 CgaCode{true, false}, true);
}

void decodeType17Images()
{
    decodeTagged(library().list_type17_iris_image, 17, "Type-17", CgaCode{true, false}, true);
}

void decodeType99Images()
{
    decodeTagged(library().list_type99_cbeff_biometric_data, 99, "Type-99", CgaCode{true, false}, false);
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
