// The update server's answer on untrusted bytes: the head, the body's framing, the version
// document and where a redirect leads. The last three bytes choose the head cap, the body cap and
// how the answer is cut into reads; the same answer read in one go must end the same way, within
// the caps, an accepted version is 1 to 32 of the characters a version may hold, a digit among
// them, and a redirect may only lead to the origin asked, with a request line of plain bytes.
#include "tests/window_support/read_answer.h"
#include "window_support/update_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// 1 to 32 characters, each an ASCII letter or digit, a dot, '+' or '-', and at least one digit.
bool isAcceptableVersion(const QString& version)
{
    if (version.isEmpty() || version.size() > window_support::kMaxPublishedVersionLength)
        return false;
    bool digit = false;
    for (const QChar c : version) {
        const char16_t u = c.unicode();
        digit = digit || (u >= u'0' && u <= u'9');
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'.' ||
              u == u'+' || u == u'-'))
            return false;
    }
    return digit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Step = window_support::UpdateResponseReader::Step;
    if (size < 3 || size > (1u << 20))
        return 0;
    const std::uint8_t* options = data + size - 3;
    // 0 for the real caps, else small ones that short answers reach.
    const qint64 maxHead = options[0] == 0 ? 64 * 1024 : options[0] * 4;
    const qint64 maxBody = options[1] == 0 ? 64 * 1024 : options[1] * 2 - 2;
    const QByteArray answer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size - 3));

    using read_answer::readAnswer;
    const read_answer::Ending whole = readAnswer(answer, maxHead, maxBody, [](int) { return qint64(0); });
    std::uint32_t state = options[2];
    const read_answer::Ending pieces = readAnswer(answer, maxHead, maxBody, [&state](int) {
        state = state * 1103515245u + 12345u;
        return qint64(1 + (state >> 16) % 17);
    });
    if (whole.step != pieces.step || whole.body != pieces.body || whole.location != pieces.location)
        std::abort();

    if (whole.step == Step::Body) {
        if (whole.body.size() > maxBody)
            std::abort();
        const std::optional<QString> published = window_support::publishedVersionOf(whole.body);
        if (published && !isAcceptableVersion(*published))
            std::abort();
        const window_support::UpdateResult result = window_support::updateResultOf(whole.body, QStringLiteral("5.3"));
        if ((result.outcome == window_support::UpdateResult::Outcome::Failed) != !published)
            std::abort();
        if (result.outcome != window_support::UpdateResult::Outcome::Failed) {
            const QString& shown = result.publishedVersion;
            if (shown != *published && shown != *published + u'.')
                std::abort();
            if (shown.isEmpty() || shown.toUcs4().size() > window_support::kMaxPublishedVersionLength + 1 ||
                window_support::VersionCompare(shown, shown) != 0 ||
                window_support::VersionCompare(shown, QStringLiteral("5.3.")) !=
                    -window_support::VersionCompare(QStringLiteral("5.3."), shown))
                std::abort();
        }
    } else if (whole.step == Step::Redirect) {
        static const QUrl first(QStringLiteral("https://updates.example:8443/downloads/NIST/Quorstel_version.xml"));
        static const QUrl current(QStringLiteral("https://updates.example:8443/moved/here?x=1"));
        const QUrl target = window_support::redirectTarget(current, first, whole.location);
        if (target.isValid() &&
            (target.scheme() != QLatin1String("https") ||
             target.host(QUrl::FullyEncoded) != first.host(QUrl::FullyEncoded) || target.port(443) != 8443 ||
             !target.userInfo().isEmpty() || target.hasFragment() ||
             !window_support::isHeaderSafe(window_support::requestTarget(target))))
            std::abort();
    }
    return 0;
}
