#include "record_library/images/toolkit_pictures.h"

#include "codec/confined/confined_decode.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace record_library {

namespace {

constexpr std::array<const char*, 8> kFormats = {"png", "jpeg", "bmp", "tiff", "ico", "pbm", "pgm", "ppm"};

bool knownFormat(std::string_view format)
{
    return std::any_of(kFormats.begin(), kFormats.end(), [&](const char* known) { return format == known; });
}

// Samples a pixel of the format shows.
std::int32_t shownSamples(QImage::Format format)
{
    const QPixelFormat pixel = QImage::toPixelFormat(format);
    const bool alpha = pixel.alphaUsage() == QPixelFormat::UsesAlpha;
    if (pixel.colorModel() == QPixelFormat::Grayscale || format == QImage::Format_Mono ||
        format == QImage::Format_MonoLSB)
        return alpha ? 2 : 1;
    return alpha ? 4 : 3;
}

// What the decoding process reports beside the rows.
struct PictureFacts {
    std::int32_t format = 0;
    std::int32_t dots_per_metre_x = 0;
    std::int32_t dots_per_metre_y = 0;
    std::uint32_t colours = 0;
};
constexpr std::size_t kMaxColours = 256;
constexpr int kNoResolution = 1;

// The resolution a reader gave, or 0 where it gave none: it left the mark, or made a picture of
// its own that has this process's default.
int givenResolution(int dotsPerMetre)
{
    static const int processDefault = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
    return dotsPerMetre == kNoResolution || dotsPerMetre == processDefault ? 0 : dotsPerMetre;
}

class ToolkitSession final : public confined::DecodeSession {
public:
    ToolkitSession(std::span<const std::uint8_t> input, std::string_view format)
        : bytes_(QByteArray::fromRawData(reinterpret_cast<const char*>(input.data()),
                                         static_cast<qsizetype>(input.size()))),
          device_(&bytes_),
          format_(format.data(), static_cast<qsizetype>(format.size()))
    {
    }

    bool declare(confined::Declaration& declared) override
    {
        if (!device_.open(QIODevice::ReadOnly))
            return false;
        reader_.setDevice(&device_);
        reader_.setFormat(format_);
        reader_.setAutoTransform(false);
        QSize size = reader_.size();
        pictureFormat_ = reader_.imageFormat();
        // A reader that cannot tell from its headers reads the picture now, under the headers' limits.
        if (!size.isValid() || size.isEmpty() || pictureFormat_ == QImage::Format_Invalid) {
            if (!reader_.read(&early_) || early_.isNull())
                return false;
            size = early_.size();
            pictureFormat_ = early_.format();
        }
        declared.width = size.width();
        declared.height = size.height();
        declared.shown_samples_per_pixel = shownSamples(pictureFormat_);
        declared.bits_per_pixel = QImage::toPixelFormat(pictureFormat_).bitsPerPixel();
        width_ = size.width();
        height_ = size.height();
        return true;
    }

    bool decode(std::span<std::uint8_t> rows, std::vector<std::uint8_t>& report) override
    {
        const auto bits = static_cast<qsizetype>(QImage::toPixelFormat(pictureFormat_).bitsPerPixel());
        const qsizetype stride = (width_ * bits + 31) / 32 * 4;
        if (static_cast<qsizetype>(rows.size()) < stride * height_)
            return false;
        // The reader writes into the rows themselves where it takes the picture it is given.
        QImage picture(rows.data(), width_, height_, stride, pictureFormat_);
        // A resolution the file does not give is the program's default, not this process's (which
        // has no screen): a mark no file holds tells the one from the other.
        picture.setDotsPerMeterX(kNoResolution);
        picture.setDotsPerMeterY(kNoResolution);
        if (early_.isNull()) {
            if (!reader_.read(&picture) || picture.isNull())
                return false;
        } else {
            picture = early_;
        }
        if (picture.size() != QSize(width_, height_))
            return false;
        if (QImage::toPixelFormat(picture.format()).bitsPerPixel() != bits)
            picture = picture.convertToFormat(pictureFormat_);
        if (picture.constBits() != rows.data()) {
            const auto length = static_cast<std::size_t>(std::min(stride, picture.bytesPerLine()));
            for (int y = 0; y < height_; ++y)
                std::memcpy(rows.data() + y * stride, picture.constScanLine(y), length);
        }
        const QList<QRgb> table = picture.colorTable();
        if (static_cast<std::size_t>(table.size()) > kMaxColours)
            return false;
        const PictureFacts facts{static_cast<std::int32_t>(picture.format()), givenResolution(picture.dotsPerMeterX()),
                                 givenResolution(picture.dotsPerMeterY()), static_cast<std::uint32_t>(table.size())};
        report.resize(sizeof facts + table.size() * sizeof(QRgb));
        std::memcpy(report.data(), &facts, sizeof facts);
        if (!table.isEmpty())
            std::memcpy(report.data() + sizeof facts, table.constData(), table.size() * sizeof(QRgb));
        return true;
    }

private:
    QByteArray bytes_;
    QBuffer device_;
    QByteArray format_;
    QImageReader reader_;
    QImage early_;
    QImage::Format pictureFormat_ = QImage::Format_Invalid;
    int width_ = 0;
    int height_ = 0;
};

std::unique_ptr<confined::DecodeSession> openSession(std::span<const std::uint8_t> input, std::string_view format,
                                                     std::int32_t)
{
    if (!knownFormat(format) || input.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    return std::make_unique<ToolkitSession>(input, format);
}

// The toolkit loads a format's plugin at its first picture: one tiny picture of each (written
// once), read back, loads them all before any file is read.
void loadPlugins()
{
    static const std::vector<QByteArray> tiny = [] {
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(Qt::white);
        std::vector<QByteArray> written;
        for (const char* format : kFormats) {
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            QImageWriter(&out, format).write(picture);
            written.push_back(bytes);
        }
        return written;
    }();
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        QByteArray bytes = tiny[i];
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader(&in, kFormats[i]).read();
    }
}

// Measured on encoder files of every format (bench/decoder_limits.md): at most 16 MB + 3.8 bytes
// a shown sample with a quarter to spare (JPEG; PNG 2, TIFF and BMP 1.3), and 0.073 s of CPU a
// million samples (PNG). The copy a reader that makes its own picture leaves is paid for too.
const confined::DecodingJob kToolkitJob{
    "toolkit",
    {std::int64_t{64} << 20, 8, 1.0, 4 * 0.073},
    loadPlugins,
    openSession,
    nullptr,
    confined::DecodingProgram::toolkit,
};

void unmapRows(void* info)
{
    auto* rows = static_cast<confined::SharedRows*>(info);
    delete rows;
}

}  // namespace

QImage pictureOverRows(confined::SharedRows rows, int width, int height, QImage::Format format)
{
    const auto bits = static_cast<qsizetype>(QImage::toPixelFormat(format).bitsPerPixel());
    const auto stride = static_cast<qsizetype>(rows.stride());
    if (rows.empty() || width <= 0 || height <= 0 || stride < (width * bits + 7) / 8 || stride % 4 != 0 ||
        static_cast<qsizetype>(rows.size()) < stride * height)
        return {};
    auto* kept = new confined::SharedRows(std::move(rows));
    QImage picture(kept->data(), width, height, stride, format, unmapRows, kept);
    if (picture.isNull())
        delete kept;
    return picture;
}

QImage readToolkitPicture(std::span<const std::uint8_t> bytes, const QByteArray& format)
{
    if (bytes.empty())
        return {};
    confined::Handback back = confined::decode(kToolkitJob, bytes, std::string_view(format.constData(), format.size()));
    PictureFacts facts;
    if (!back.ok() || back.report.size() < sizeof facts)
        return {};
    std::memcpy(&facts, back.report.data(), sizeof facts);
    // Every figure is checked against the rows the program sized.
    if (facts.format <= QImage::Format_Invalid || facts.format >= QImage::NImageFormats ||
        QImage::toPixelFormat(static_cast<QImage::Format>(facts.format)).bitsPerPixel() !=
            static_cast<uint>(back.declared.bits_per_pixel) ||
        facts.colours > kMaxColours || back.report.size() != sizeof facts + facts.colours * sizeof(QRgb))
        return {};
    QImage picture = pictureOverRows(std::move(back.rows), static_cast<int>(back.declared.width),
                                     static_cast<int>(back.declared.height), static_cast<QImage::Format>(facts.format));
    if (picture.isNull())
        return {};
    if (facts.colours > 0) {
        QList<QRgb> table(static_cast<qsizetype>(facts.colours));
        std::memcpy(table.data(), back.report.data() + sizeof facts, facts.colours * sizeof(QRgb));
        picture.setColorTable(table);
    }
    if (facts.dots_per_metre_x > 0)
        picture.setDotsPerMeterX(facts.dots_per_metre_x);
    if (facts.dots_per_metre_y > 0)
        picture.setDotsPerMeterY(facts.dots_per_metre_y);
    return picture;
}

const confined::DecodingJob& toolkitPictureJob() { return kToolkitJob; }

QImage readOfferedPicture(const QMimeData& offered)
{
    static constexpr std::array<std::pair<const char*, const char*>, 11> kOffered = {{
        {"image/png", "png"},
        {"image/bmp", "bmp"},
        {"image/x-bmp", "bmp"},
        {"image/x-ms-bmp", "bmp"},
        {"image/jpeg", "jpeg"},
        {"image/tiff", "tiff"},
        {"image/x-icon", "ico"},
        {"image/vnd.microsoft.icon", "ico"},
        {"image/x-portable-bitmap", "pbm"},
        {"image/x-portable-graymap", "pgm"},
        {"image/x-portable-pixmap", "ppm"},
    }};
    for (const auto& [type, format] : kOffered) {
        if (!offered.hasFormat(QString::fromLatin1(type)))
            continue;
        const QByteArray bytes = offered.data(QString::fromLatin1(type));
        QImage picture = readToolkitPicture(
            {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())}, format);
        if (!picture.isNull())
            return picture;
    }
    // Asking for the image object of bytes offered would decode them here.
    const QStringList formats = offered.formats();
    if (std::any_of(formats.begin(), formats.end(), [](const QString& type) { return type.startsWith("image/"); }))
        return {};
    return qvariant_cast<QImage>(offered.imageData());
}

}  // namespace record_library
