// Writes the small fuzz seeds under fuzz/seeds/ (run from a test build, then commit the files):
//   build/fuzz/make_fuzz_seeds fuzz/seeds ../shared/testdata
// Small inputs keep each fuzz run fast: transactions of small records built with the editing
// routines (a new file with one record of each image type, and the shared Type-9 files with their
// fingerprints replaced by small ones), small WSQ streams made by our encoder, and small answers
// of an update server.

#include "codec/jpeg/jpeg2000.h"
#include "codec/wsq/wsq.h"
#include "record_library/editing/record_editing.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/record_library.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace record_library;
using Bytes = std::vector<std::uint8_t>;

// A ridge-like grey pattern, so that the coders meet more than one value.
Bytes greyPicture(std::int32_t width, std::int32_t height)
{
    Bytes grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            grey[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>(128 + 100 * std::sin(0.7 * x + 0.3 * y));
    return grey;
}

Bytes wsqStream(std::int32_t width, std::int32_t height, double bitrate, const char* comment)
{
    Bytes out;
    std::int32_t length = 0;
    if (codec::wsq_encode_image(greyPicture(width, height).data(), width, height, bitrate, 500, comment, out,
                                length) != 0) {
        std::fprintf(stderr, "WSQ encoding %dx%d failed\n", width, height);
        std::exit(1);
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The stream with its frame header claiming another size (the coded data stay those of the picture).
Bytes withFrameSize(Bytes stream, std::uint16_t width, std::uint16_t height)
{
    for (std::size_t at = 0; at + 10 < stream.size(); ++at) {
        if (stream[at] == 0xFF && stream[at + 1] == 0xA2) {
            stream[at + 6] = static_cast<std::uint8_t>(height >> 8);
            stream[at + 7] = static_cast<std::uint8_t>(height);
            stream[at + 8] = static_cast<std::uint8_t>(width >> 8);
            stream[at + 9] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return stream;
}

Bytes jp2Stream(std::int32_t width, std::int32_t height)
{
    const Bytes grey = greyPicture(width, height);
    Bytes planes;
    for (int plane = 0; plane < 3; ++plane)
        planes.insert(planes.end(), grey.begin(), grey.end());
    Bytes out;
    std::int32_t length = 0;
    if (codec::jpeg2000_encode_mem(planes, width, height, out, length, "jp2") != 0) {
        std::fprintf(stderr, "JPEG 2000 encoding failed\n");
        std::exit(1);
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

void writeFile(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s: %zu bytes\n", qPrintable(path), bytes.size());
}

Bytes loadedFile()
{
    const RecordLibrary& lib = library();
    return {lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length};
}

// Insertions and the Type-2 setter return an IDC (0 is one) or kEditRefused; the rest 1 or 0.
void check(std::int32_t result, const char* what, bool idc_result = true)
{
    if (idc_result ? result == kEditRefused : result != 1) {
        std::fprintf(stderr, "%s refused: %s\n", what, qPrintable(library().last_library_error));
        std::exit(1);
    }
}

// A new transaction with one small record of each image type and a Type-2 record.
Bytes smallTransaction()
{
    check(createNewNistFile(QDate(2026, 1, 2)), "new file", false);
    check(setRecordField(2, 1, 5, {}, "seed"), "Type-2");
    const Bytes raw = greyPicture(8, 8);
    const Bytes wsq = wsqStream(16, 16, 0.75, nullptr);
    const Bytes jp2 = jp2Stream(8, 8);
    for (const std::int32_t type : {3, 4})
        check(insertImageRecord(type, -1, raw.data(), static_cast<std::int64_t>(raw.size()), {}, 0, 8, 8), "grey");
    const Bytes packed(2 * 16, 0x5a);  // 16 x 16 bitonal, two bytes a row
    for (const std::int32_t type : {5, 6, 8})
        check(insertImageRecord(type, -1, packed.data(), static_cast<std::int64_t>(packed.size()), {}, 0, 16, 16),
              "bitonal");
    check(insertImageRecord(7, -1, raw.data(), static_cast<std::int64_t>(raw.size()), {}, 0, 8, 8), "Type-7");
    check(insertImageRecord(10, -1, raw.data(), static_cast<std::int64_t>(raw.size()), "NONE", -1, 8, 8), "Type-10");
    for (const std::int32_t type : {13, 14})
        check(insertImageRecord(type, -1, wsq.data(), static_cast<std::int64_t>(wsq.size()), "WSQ20", -1, 0, 0),
              "WSQ");
    check(insertImageRecord(15, -1, raw.data(), static_cast<std::int64_t>(raw.size()), "NONE", -1, 8, 8), "Type-15");
    check(insertImageRecord(16, -1, raw.data(), static_cast<std::int64_t>(raw.size()), "NONE", -1, 8, 8), "Type-16");
    check(insertImageRecord(17, -1, jp2.data(), static_cast<std::int64_t>(jp2.size()), "JP2", -1, 0, 0), "Type-17");
    check(insertImageRecord(99, -1, nullptr, 0, {}, -1, 0, 0), "Type-99");
    return loadedFile();
}

// A shared file with its Type-13 and Type-14 fingerprints replaced by one small WSQ picture; its
// Type-9 minutiae stay, so the overlays are drawn.
Bytes withSmallFingerprints(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    const QByteArray bytes = file.readAll();
    check(loadNistBuffer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size()))),
          "load", false);
    const Bytes wsq = wsqStream(64, 48, 0.75, "seed");
    for (const std::int32_t type : {13, 14}) {
        std::vector<std::int32_t> idcs;
        for (std::int32_t n = 1; n <= getRecordCount(type); ++n)
            idcs.push_back(getRecordIdc(type, n));
        for (const std::int32_t idc : idcs)
            check(insertImageRecord(type, idc, wsq.data(), static_cast<std::int64_t>(wsq.size()), "WSQ20", -1, 0, 0),
                  "small fingerprint");
    }
    return loadedFile();
}

// Small answers of an update server, each followed by the three bytes fuzz_update_response reads
// as head cap, body cap and how the answer is cut into reads (0: the real caps, one read).
void writeUpdateAnswers(const QString& folder)
{
    const QByteArray document = "<?xml version=\"1.0\"?>\n<Quorstel><version>5.4</version></Quorstel>\n";
    struct Answer {
        const char* name;
        QByteArray bytes;
        std::uint8_t options[3];
    };
    const Answer answers[] = {
        {"ok-length", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(document.size()) +
                          "\r\nContent-Type: application/xml\r\n\r\n" + document, {0, 0, 0}},
        {"ok-until-close", "HTTP/1.0 200 OK\nServer: seed\n\n" + document, {64, 64, 7}},
        {"entity-version", "HTTP/1.1 200 OK\r\n\r\n<!DOCTYPE q [<!ENTITY v \"5.10\">]><q><version>&v;</version></q>",
         {0, 0, 3}},
        {"redirect-path", "HTTP/1.1 301 Moved\r\nLocation: /downloads/NIST/moved.xml?a=1#f\r\n\r\n", {32, 16, 0}},
        {"redirect-elsewhere", "HTTP/1.1 302 Found\r\nLocation: https://user@elsewhere.example:443/x\r\n\r\n",
         {0, 0, 11}},
        {"not-found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", {0, 0, 5}},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", {16, 16, 1}},
        {"namespaced-version",
         "HTTP/1.0 200 OK\r\n\r\n<r xmlns:a=\"urn:a\"><a:version>9.9</a:version><version>5.2</version></r>", {0, 0, 9}},
        {"escaped-markup", "HTTP/1.0 200 OK\r\n\r\n<q><version>6.&lt;img height=99999&gt;\xe2\x80\xae</version></q>",
         {0, 0, 2}},
    };
    QDir().mkpath(folder);
    for (const Answer& answer : answers) {
        Bytes bytes(answer.bytes.begin(), answer.bytes.end());
        bytes.insert(bytes.end(), std::begin(answer.options), std::end(answer.options));
        writeFile(folder + "/" + answer.name + ".http", bytes);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <seed folder> <shared test data folder>\n");
        return 2;
    }
    const QString seeds = QString::fromLocal8Bit(argv[1]);
    const QString shared = QString::fromLocal8Bit(argv[2]);
    qputenv("XDG_CONFIG_HOME", QDir::temp().filePath("quorstel-seed-config").toLocal8Bit());
    initRecordLibrary();
    library().show_error_messages = 0;
    QDir().mkpath(seeds + "/ansi");

    writeFile(seeds + "/ansi/small-records.an2", smallTransaction());
    for (const char* name : {"type-9-13-m1", "type-9-14-std"})
        writeFile(seeds + "/ansi/" + name + "-small.an2",
                  withSmallFingerprints(shared + "/ansi/" + name + ".an2"));

    writeFile(seeds + "/wsq-16x16.wsq", wsqStream(16, 16, 2.25, nullptr));
    writeFile(seeds + "/wsq-40x24-comment.wsq", wsqStream(40, 24, 0.75, "seed comment"));
    writeFile(seeds + "/wsq-frame-past-data.wsq", withFrameSize(wsqStream(16, 16, 0.75, nullptr), 2000, 2000));
    writeUpdateAnswers(seeds + "/http");
    return 0;
}
