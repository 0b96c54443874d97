// The pixel density a record hands to the viewer, for each way a record can state it, and the
// resolution its picture carries into the picture formats.

#include "main_window/viewer_hand_over.h"

#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/handed_over_names.h"
#include "image_viewer/status_lines.h"

#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"
#include "record_library/model/records.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// type-3.an2 with its Type-1 NSR (field 11, pixels/mm) replaced by another text of five bytes.
void loadType3WithNativeResolution(const std::string& nsr)
{
    // Searches the raw bytes for the NSR tag with its value. The value starts six bytes in, after
    // "1.011:". Exactly five bytes replace "19.69", so the record's stated length stays correct.
    auto bytes = test_support::read_file(test_support::testdata_dir() / "ansi" / "type-3.an2");
    const std::string field = "1.011:19.69";
    auto at = std::search(bytes.begin(), bytes.end(), field.begin(), field.end());
    ASSERT_NE(at, bytes.end());
    ASSERT_EQ(nsr.size(), 5u);
    std::copy(nsr.begin(), nsr.end(), at + 6);
    // The library is reset so that the Type-1 grid comes from this buffer alone. The last check
    // proves the patched NSR was parsed exactly as given.
    record_library::resetRecordLibrary();
    ASSERT_EQ(record_library::loadNistBuffer(bytes), 1);
    ASSERT_EQ(record_library::library().type1_field_grid.value(11).toStdString(), nsr);
}

// Builds a bare record with only its ISR set: 8 gives a T_T8, 3 a T_T3, and any other type a T_T4.
std::unique_ptr<record_library::Record> binaryRecord(int type, const char* isr)
{
    if (type == 8) {
        auto record = std::make_unique<record_library::T_T8>();
        record->isr = isr;
        return record;
    }
    std::unique_ptr<record_library::FingerprintImageRecord> record;
    if (type == 3)
        record = std::make_unique<record_library::T_T3>();
    else
        record = std::make_unique<record_library::T_T4>();
    record->isr = isr;
    return record;
}

TEST(PixelDensityTexts, ScanningResolutionByIsr)
{
    struct Case {
        int type;
        const char* isr;
        const char* nsr;  // Type-1 field 11
        const char* expected;
    };
    // ISR 1 takes NSR: 39.37 pixels/mm is 1000 ppi, apart from the minimum of the type (ISR 0).
    const Case cases[] = {
        {3, "0", "39.37", "250"},      {4, "0", "39.37", "500"},      {3, "1", "39.37", "1000"},
        {4, "1", "39.37", "1000"},     {8, "1", "39.37", "1000"},     {4, "1", "11.81", "300"},
        {4, "1", "00.00", "unknown"},  {4, "1", "-5.00", "unknown"},  {4, "2", "39.37", "unknown"},
    };
    // 11.81 pixels/mm times 25.4 is 299.97, shown as 300. An NSR of 00.00 or -5.00 gives unknown,
    // and so does any ISR other than 0 and 1, whatever NSR says.
    for (const Case& c : cases) {
        SCOPED_TRACE("Type-" + std::to_string(c.type) + " ISR " + c.isr + " NSR " + c.nsr);
        // Reloaded for every case because ISR 1 reads the density from the library's Type-1 field,
        // not from the record.
        loadType3WithNativeResolution(c.nsr);
        const auto record = binaryRecord(c.type, c.isr);
        // Both texts are expected to be equal because the ISR gives one density for both axes.
        const auto [horizontal, vertical] = main_window::pixelDensityTexts(*record);
        EXPECT_EQ(horizontal.toStdString(), c.expected);
        EXPECT_EQ(vertical.toStdString(), c.expected);
    }
}

TEST(PixelDensityTexts, TaggedPixelScale)
{
    struct Case {
        const char* slc;
        const char* hps;
        const char* vps;
        const char* horizontal;
        const char* vertical;
    };
    // SLC 2 counts per centimetre: 197 and 118 per cm are 500.38 and 299.72 ppi.
    const Case cases[] = {
        {"1", "500", "250", "500", "250"},       {"2", "197", "118", "500", "300"},
        {"2", " 394 ", "394", "1001", "1001"},   {"2", "0", "118", "unknown", "unknown"},
        {"2", "197", "", "unknown", "unknown"},  {"0", "1", "1", "unknown", "unknown"},
        {"3", "197", "197", "unknown", "unknown"},
    };
    // SLC 1 takes the scales as pixels per inch. SLC 0 or 3, a zero scale or an empty scale gives
    // unknown on both axes, even when the other axis is valid. Spaces are ignored: 394 per cm is
    // 1000.76 ppi, shown as 1001.
    record_library::resetRecordLibrary();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SLC ") + c.slc + " HPS " + c.hps + " VPS " + c.vps);
        record_library::T_T14 record;
        record.slc = c.slc;
        record.hps = c.hps;
        record.vps = c.vps;
        const auto [horizontal, vertical] = main_window::pixelDensityTexts(record);
        EXPECT_EQ(horizontal.toStdString(), c.horizontal);
        EXPECT_EQ(vertical.toStdString(), c.vertical);
    }
}

// The handed-over picture carries the record's density, else its WSQ stream's resolution, as dots
// per metre; a picture of unknown resolution keeps its own.
TEST(PixelDensityTexts, HandedOverPictureCarriesTheKnownResolution)
{
    record_library::resetRecordLibrary();
    // ppi is the resolution the record's WSQ stream reported; the unknown case uses -1 for it.
    auto tagged = [](const char* slc, const char* hps, const char* vps, int ppi) {
        auto record = std::make_unique<record_library::T_T14>();
        record->slc = slc;
        record->hps = hps;
        record->vps = vps;
        record->ppi = ppi;
        return std::unique_ptr<record_library::Record>(std::move(record));
    };
    auto minutiae = [] {
        auto record = std::make_unique<record_library::T_T9>();
        record->ppi = 500;
        return std::unique_ptr<record_library::Record>(std::move(record));
    };
    struct Case {
        const char* name;
        std::unique_ptr<record_library::Record> record;
        int horizontal;  // dots per metre
        int vertical;
    };
    // 500 ppi is 500 / 0.0254 = 19685.04 dots per metre, and 250 ppi gives 9843. 197 per cm is
    // 19700 per metre and wins over the stream's 500. With SLC 0 the stream's 500 ppi is used.
    // With neither source the picture keeps its 1234. Type-4 with ISR 0 uses the type's minimum.
    Case cases[] = {
        {"500 x 250 ppi", tagged("1", "500", "250", -1), 19685, 9843},
        {"197 x 118 per cm", tagged("2", "197", "118", 500), 19700, 11800},  // the record's own first
        {"WSQ stream only", tagged("0", "1", "1", 500), 19685, 19685},
        {"unknown", tagged("0", "1", "1", -1), 1234, 1234},
        {"Type-4 ISR 0", binaryRecord(4, "0"), 19690, 19690},  // 19.69 pixels/mm
        {"Type-9 overlay", minutiae(), 19685, 19685},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh 4 x 2 picture at 1234 dots per metre, so a case that keeps the
        // picture's own resolution can be told apart from one that sets it.
        QImage picture(4, 2, QImage::Format_RGB888);
        picture.fill(Qt::white);
        picture.setDotsPerMeterX(1234);
        picture.setDotsPerMeterY(1234);
        // Image records take the picture through ImageRecord's bitmap; the Type-9 record is no
        // ImageRecord here and holds a bitmap of its own.
        if (auto* image = dynamic_cast<record_library::ImageRecord*>(c.record.get()))
            image->bitmap = picture;
        else
            static_cast<record_library::T_T9&>(*c.record).bitmap = picture;
        const QImage handed = main_window::viewerHandOver(*c.record).bitmap;
        EXPECT_EQ(handed.dotsPerMeterX(), c.horizontal);
        EXPECT_EQ(handed.dotsPerMeterY(), c.vertical);
        // Only the resolution may change: the pixels must not be rescaled.
        EXPECT_EQ(handed.size(), picture.size());
    }
}

// A click on a record's picture shows the viewer, whatever state it was left in: a minimized
// viewer that stayed so would make the click seem to do nothing.
TEST(ViewerHandOver, ShowsTheViewerRestoredAndInFront)
{
    struct Case {
        const char* name;
        Qt::WindowStates before;  // hidden when empty
        Qt::WindowStates after;
    };
    // A minimized window that was maximized before comes back maximized; a plain minimized window
    // comes back with no state.
    const Case cases[] = {
        {"never shown", {}, Qt::WindowNoState},
        {"minimized", Qt::WindowMinimized, Qt::WindowNoState},
        {"minimized from maximized", Qt::WindowMinimized | Qt::WindowMaximized, Qt::WindowMaximized},
        {"maximized", Qt::WindowMaximized, Qt::WindowMaximized},
    };
    // One hand-over is shared by all cases; only the viewer is new each time.
    main_window::ViewerHandOver handOver;
    handOver.bitmap = QImage(8, 6, QImage::Format_RGB888);
    handOver.bitmap.fill(Qt::gray);
    handOver.recordType = 4;
    handOver.compressionCode = QStringLiteral("0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image_viewer::GlimmersetMainForm viewer;
        // An empty before leaves the viewer never shown. Otherwise the assertion confirms that the
        // window system took the state before the hand-over.
        if (c.before != Qt::WindowStates{}) {
            viewer.show();
            viewer.setWindowState(c.before);
            QApplication::processEvents();
            ASSERT_EQ(viewer.windowState(), c.before);
        }
        // The viewer gets the picture, the info line and the record that are built from the
        // hand-over, and it must accept them.
        ASSERT_TRUE(viewer.showHandedOverImage(handOver.bitmap, image_viewer::handOverInfoLine(handOver),
                                               image_viewer::handedOverRecord(handOver)));
        QApplication::processEvents();
        EXPECT_TRUE(viewer.isVisible());
        EXPECT_EQ(viewer.windowState(), c.after);
        // Being active is what puts the viewer in front of the main window.
        EXPECT_TRUE(viewer.isActiveWindow());
    }
}

}  // namespace
