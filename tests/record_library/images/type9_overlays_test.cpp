// Overlays of the Type-9 files: marks where the record's positions put them on the matching
// picture, nothing elsewhere; format "U" gives a plain copy.

#include "images_fixture.h"
#include "transaction_builder.h"

#include "record_library/images/minutiae_overlay.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/images/type9_overlays.h"

#include <gtest/gtest.h>

#include <cmath>

namespace record_library {
namespace {

class Type9Overlays : public testing_support::ImagesTest {};

const T_T9& minutiaeRecord(std::int32_t index) { return *library().list_type9_minutiae_data.at(index); }

// A position of the record in units of 0.01 mm to pixels, with pixels per centimetre.
QPoint expectedPosition(double x, double y, double pixels_per_cm, int height)
{
    const double factor = pixels_per_cm / 1000.0;
    return {static_cast<int>(std::nearbyint(x * factor)), height - static_cast<int>(std::nearbyint(y * factor))};
}

TEST_F(Type9Overlays, StandardMinutiaeDrawnAtTheirPositions)
{
    loadShared("type-9-14-std.an2");
    drawType9MinutiaeOverlays();
    EXPECT_EQ(library().images_decoded[9], 1);
    EXPECT_EQ(library().images_decoded[14], 1);
    const T_T9& record = minutiaeRecord(0);
    const auto& fingerprint = *library().list_type14_variable_resolution_tenprint_fingerprint_image.at(0);
    ASSERT_EQ(fingerprint.bitmap.size(), QSize(800, 768));
    ASSERT_EQ(record.bitmap.size(), QSize(800, 768));
    EXPECT_EQ(record.ppi, fingerprint.ppi);
    EXPECT_EQ(record.bit_depth, fingerprint.bit_depth);
    EXPECT_EQ(record.wsq_comment, fingerprint.wsq_comment);

    // The Type-14 record gives 197 pixels per centimetre (SLC 2).
    ASSERT_EQ(fingerprint.slc, "2");
    ASSERT_EQ(fingerprint.hps, "197");
    std::vector<QPoint> marks;
    ASSERT_TRUE(record.minutiae_grid.has_value());
    const auto& grid = *record.minutiae_grid;
    ASSERT_EQ(grid.rowCount(), 49);  // 9.010: 48 minutiae
    for (int row = 1; row < grid.rowCount(); ++row)
        marks.push_back(expectedPosition(grid.cell(1, row).toDouble(), grid.cell(2, row).toDouble(), 197, 768));
    // 9.008 "16662278", 9.009 "21951638".
    ASSERT_EQ(record.crp, "16662278");
    ASSERT_EQ(record.dlt, "21951638");
    const QPoint core = expectedPosition(1666, 2278, 197, 768);
    const QPoint delta = expectedPosition(2195, 1638, 197, 768);
    EXPECT_EQ(core, QPoint(328, 319));
    EXPECT_EQ(delta, QPoint(432, 445));

    // Core: red square corner; delta (drawn last): green ring top and triangle apex.
    EXPECT_EQ(record.bitmap.pixel(core.x() - 4, core.y() - 4), kMinutiaPenColour);
    EXPECT_EQ(record.bitmap.pixel(core.x() + 4, core.y() + 4), kMinutiaPenColour);
    EXPECT_EQ(record.bitmap.pixel(delta.x(), delta.y() - 4), kDeltaPenColour);
    EXPECT_EQ(record.bitmap.pixel(delta.x(), delta.y() - 6), kDeltaPenColour);
    // The last minutia is drawn over everything before it: red centre, yellow inside its ring.
    const QPoint last = marks.back();
    EXPECT_EQ(record.bitmap.pixel(last), kMinutiaPenColour);

    // Every minutia changed the picture at its place; no pixel changed away from the marks.
    marks.push_back(core);
    marks.push_back(delta);
    for (const QPoint& mark : marks) {
        int changed = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                changed += record.bitmap.pixel(mark + QPoint(dx, dy)) != fingerprint.bitmap.pixel(mark + QPoint(dx, dy));
        EXPECT_GT(changed, 20) << mark.x() << "," << mark.y();
    }
    std::int64_t stray = 0;
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (record.bitmap.pixel(x, y) == fingerprint.bitmap.pixel(x, y))
                continue;
            const bool near_mark = std::any_of(marks.begin(), marks.end(), [&](const QPoint& m) {
                return std::abs(m.x() - x) <= 14 && std::abs(m.y() - y) <= 14;
            });
            stray += !near_mark;
        }
    }
    EXPECT_EQ(stray, 0);

    if (const char* png = std::getenv("QUORSTEL_OVERLAY_PNG"))
        record.bitmap.save(QString::fromLocal8Bit(png), "PNG");
}

TEST_F(Type9Overlays, VendorFormatGivesPlainCopy)
{
    loadShared("type-9-13-m1.an2");
    drawType9MinutiaeOverlays();
    const T_T9& record = minutiaeRecord(0);
    ASSERT_EQ(record.fmt, "U");
    const auto& latent = *library().list_type13_variable_resolution_latent_image.at(0);
    ASSERT_EQ(latent.bitmap.size(), QSize(800, 768));
    EXPECT_EQ(record.bitmap, latent.bitmap);
    EXPECT_EQ(record.ppi, -1);
}

TEST_F(Type9Overlays, MatchingByIntegerIdcAndLastMatchWins)
{
    using namespace testing_support;
    const ByteVector black(4, 0);
    const ByteVector white(4, 255);
    loadBuilt(transaction({
        taggedRecord(9, "03", {{3, "0"}, {4, "S"}, {8, "00100020"}, {10, "0"}}, nullptr),
        taggedRecord(9, "A", {{3, "0"}, {4, "U"}}, nullptr),
        taggedRecord(9, "7", {{3, "0"}, {4, "U"}}, nullptr),
        fingerprintRecord(4, 3, 2, 2, 0, black),
        taggedRecord(14, "3", {{6, "2"}, {7, "2"}, {8, "0"}, {9, "1"}, {10, "1"}, {11, "NONE"}}, &white),
        taggedRecord(14, "A", {{6, "2"}, {7, "2"}, {8, "0"}, {9, "1"}, {10, "1"}, {11, "NONE"}}, &white),
    }));
    auto& unmatched = const_cast<T_T9&>(minutiaeRecord(2));
    unmatched.bitmap = QImage(1, 1, QImage::Format_RGB888);
    unmatched.ppi = 77;
    drawType9MinutiaeOverlays();
    // IDC 03 matches the Type-4 and the Type-14 record of IDC 3; the Type-14 picture comes last.
    EXPECT_EQ(minutiaeRecord(0).bitmap.size(), QSize(2, 2));
    EXPECT_EQ(minutiaeRecord(0).bitmap.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(minutiaeRecord(0).ppi, -1);
    // "A" is no number on either side: never a match.
    EXPECT_TRUE(minutiaeRecord(1).bitmap.isNull());
    // No match keeps what the record had.
    EXPECT_EQ(minutiaeRecord(2).bitmap.size(), QSize(1, 1));
    EXPECT_EQ(minutiaeRecord(2).ppi, 77);
}

TEST_F(Type9Overlays, Type4ScaleFromItsWsqResolution)
{
    // Type-4 pictures carry no scale; their WSQ resolution is used, else 500 pixels per inch.
    using namespace testing_support;
    ByteVector white(100 * 100, 255);
    loadBuilt(transaction({
        taggedRecord(9, "1", {{3, "0"}, {4, "S"}, {8, "02540381"}, {10, "0"}}, nullptr),
        fingerprintRecord(4, 1, 100, 100, 0, white),
    }));
    drawType9MinutiaeOverlays();
    // At 500 ppi 254 units are 50 pixels and 381 units 75 pixels: the core is at (50, 100 - 75).
    const QImage& overlay = minutiaeRecord(0).bitmap;
    ASSERT_EQ(overlay.size(), QSize(100, 100));
    EXPECT_EQ(overlay.pixel(46, 21), kMinutiaPenColour);
    EXPECT_EQ(overlay.pixel(54, 29), kMinutiaPenColour);
    EXPECT_EQ(overlay.pixel(50, 25), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace record_library
