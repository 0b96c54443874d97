/*
 * Tests process-wide codec settings kept in one shared object, reached through codec_settings()
 * and the free setter and getter functions. The state outlives each test, so the fixture resets it
 * first and no test depends on what an earlier one left.
 */
#include "codec/codec_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CodecSettingsTest : public ::testing::Test {
protected:
    // Without this, values set by an earlier test, such as a comment or a TIFF mode, would change
    // the expected defaults below.
    void SetUp() override { codec::reset_codec_state(); }
};

// Every test starts from reset_codec_state(): it must undo each setter and what a decode left.
TEST_F(CodecSettingsTest, ResetRestoresTheDefaultsAfterEverySetter)
{
    codec::set_wsq_bitrate(2.25);
    codec::set_image_ppi(1000);
    codec::set_image_comment("operator note");
    codec::set_raw_type8_params(640, 480, 1);
    codec::set_tiff_mode_choice(2);
    codec::set_tiff_mode_option(5);
    codec::set_tiff_extra_option(3);
    // These fields are written directly on the shared object, which reset_codec_state() must clear
    // as well as what the setters changed.
    codec::codec_settings().last_wsq_software_number = 7;
    codec::codec_settings().wsq_decode_succeeded_once = true;
    codec::reset_codec_state();
    EXPECT_DOUBLE_EQ(codec::get_wsq_bitrate(), 0.75);
    EXPECT_EQ(codec::get_image_ppi(), 500);
    EXPECT_EQ(codec::get_image_comment(), nullptr);
    EXPECT_EQ(codec::get_wsq_software_number(), 0);
    EXPECT_EQ(codec::get_tiff_mode(), 0);
    EXPECT_EQ(codec::get_tiff_mode_option(), 2);
    const codec::CodecSettings& settings = codec::codec_settings();
    EXPECT_EQ(settings.raw_type8_width, 0);
    EXPECT_EQ(settings.raw_type8_height, 0);
    EXPECT_EQ(settings.raw_type8_compression, 0);
    EXPECT_EQ(settings.tiff_extra_option, 0);
    EXPECT_FALSE(settings.wsq_decode_succeeded_once);
}

TEST_F(CodecSettingsTest, CommentIsCopiedReplacedAndFreed)
{
    std::string text = "NIST_COM\nPPI 500";
    codec::set_image_comment(text.c_str());
    ASSERT_NE(codec::get_image_comment(), nullptr);
    // A different pointer shows the setter keeps its own copy, so the caller's string need not
    // outlive the call.
    EXPECT_NE(codec::get_image_comment(), text.c_str());
    EXPECT_EQ(std::string(codec::get_image_comment()), text);
    codec::set_image_comment("second");
    EXPECT_EQ(std::string(codec::get_image_comment()), "second");
    codec::free_image_comment();
    EXPECT_EQ(codec::get_image_comment(), nullptr);
}

TEST_F(CodecSettingsTest, TiffModeChoices)
{
    struct Case { int choice; int mode; int mode_choice; };
    // Choice 1 gives mode 13, choice 2 gives mode 9, while 7 and 0 leave both mode and mode choice
    // at 0.
    for (const Case& c : {Case{1, 13, 1}, Case{2, 9, 2}, Case{7, 0, 0}, Case{0, 0, 0}}) {
        codec::set_tiff_mode_option(5);
        codec::set_tiff_mode_choice(c.choice);
        EXPECT_EQ(codec::get_tiff_mode(), c.mode) << c.choice;
        EXPECT_EQ(codec::get_tiff_mode_choice(), c.mode_choice) << c.choice;
        // Choice 1 also puts back mode option 2, overriding the 5 set just before.
        if (c.choice == 1) {
            EXPECT_EQ(codec::get_tiff_mode_option(), 2);
        }
    }
    // The int setter returns the full value, while the 16-bit getter keeps only the low half:
    // 0x12345 reads back as 0x2345.
    EXPECT_EQ(codec::set_tiff_mode_option_int(0x12345), 0x12345);
    EXPECT_EQ(codec::get_tiff_mode_option_u16(), 0x2345);
}

}  // namespace
