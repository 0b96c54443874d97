// Files that would take the machine, opened as a user opens them in the viewer: each ends within
// the limits of the picture it declares (its decode in the decoding process never holds more, and
// the viewer's own process grows by little), within the deadline, with the viewer's words for a
// picture that cannot be read, or shows its picture where it fits. The next ordinary file opens.

#include "image_viewer/image_loading.h"

#include "codec/confined/confined_decode.h"
#include "tests/support/costly_pictures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Resident memory the toolkit's libraries, mapped in every decoding child, add to its peak beside
// what the memory limit counts.
constexpr std::int64_t kMappedLibraries = std::int64_t{64} << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr double kEndShare = 1.15;
constexpr double kEndSeconds = 5.0;
#else
constexpr double kEndShare = 1.0;
constexpr double kEndSeconds = 1.0;
#endif
// How far the viewer's own process may grow for a picture it does not show.
constexpr std::int64_t kOwnGrowth = std::int64_t{50} << 20;

std::int64_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size())) * 1024;
    return 0;
}

// The highest resident size since this call.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

const char* extensionOf(const std::string& kind)
{
    if (kind == "jpeg2000")
        return ".jp2";
    if (kind == "png")
        return ".png";
    return ".jpg";
}

TEST(CostlyPictures, EachEndsWithinItsLimitsWithTheViewersWords)
{
    test_support::TempDir dir;
    // Legal large pictures that decode within their limits but take half a minute and more (up to
    // 4 GB): measured in bench/decoder_limits.md, not here.
    const std::vector<std::string> slow = {"SetupCodeBlocks4x4Grey11585", "SetupComponents16384Sampled255",
                                           "LiveSubBand4096Layers2000"};
    for (const test_support::CostlyPicture& costly : test_support::costly_pictures()) {
        if (std::find(slow.begin(), slow.end(), costly.name) != slow.end())
            continue;
#if defined(__SANITIZE_ADDRESS__)
        // Sanitized, the shapes of pictures of millions of samples run a minute and more each to
        // their CPU limits: the normal build holds them to it, this one to the smaller shapes.
        if (costly.name.find("Of2048") != std::string::npos || costly.name.find("Of4096") != std::string::npos ||
            costly.name.find("Of2000") != std::string::npos)
            continue;
#endif
        SCOPED_TRACE(costly.name);
        // A bare code stream keeps its own name: the viewer reads ".jp2" as a JP2 file.
        const bool bare = costly.kind == "jpeg2000" && costly.bytes.size() > 1 && costly.bytes[0] == 0xFF &&
                          costly.bytes[1] == 0x4F;
        const auto path = dir.path() / (costly.name + (bare ? ".jpc" : extensionOf(costly.kind)));
        test_support::write_file(path, costly.bytes);
        const QString file = QString::fromStdString(path.string());

        resetPeak();
        const std::int64_t resting = statusBytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const image_viewer::LoadedImage loaded = image_viewer::loadImageFile(file);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const confined::LastDecode last = confined::last_decode_on_this_thread();
        // What each shape cost, for the README's list of what stays refused.
        std::printf("%-44s %-9s %7.2f s %6lld MB peak, CPU %5.2f s; limits %lld MB, %lld s\n", costly.name.c_str(),
                    loaded.ok() ? "shown" : "refused", seconds,
                    static_cast<long long>(last.spent.peak_resident_bytes >> 20), last.spent.cpu_seconds,
                    static_cast<long long>(last.limits.memory_bytes >> 20),
                    static_cast<long long>(last.limits.cpu_seconds));

        EXPECT_LT(seconds, last.limits.wall_seconds);
        // A child ended at its CPU limit still spends the time its end takes: with the sanitizer,
        // unmapping its shadow memory takes seconds.
        EXPECT_LE(last.spent.cpu_seconds, static_cast<double>(last.limits.cpu_seconds) * kEndShare + kEndSeconds);
        if (loaded.ok()) {
            EXPECT_EQ(last.outcome, confined::Outcome::decoded);
        } else {
            const image_viewer::LoadFailureMessage message = image_viewer::loadFailureMessage(file, loaded);
            const bool toolkit = costly.kind != "jpeg2000";
            EXPECT_EQ(message.text, toolkit ? QStringLiteral("Unable to load file")
                                            : QStringLiteral("Error: failed to open image.\r\nMaybe image file extension in incorect."));
            EXPECT_LE(statusBytes("VmHWM:") - resting, kOwnGrowth);
        }
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer's shadow memory leaves no room for a memory limit: that build decodes unlimited.
        EXPECT_LE(last.spent.peak_resident_bytes, last.limits.memory_bytes + kMappedLibraries);
#endif
    }
    // The decoding process serves the next file as ever.
    const auto ordinary = dir.path() / "ordinary.png";
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(ordinary.string()), "PNG"));
    EXPECT_TRUE(image_viewer::loadImageFile(QString::fromStdString(ordinary.string())).ok());
}

}  // namespace
