/*
 * Converts file names between the system's bytes and QString with a surrogate escape.
 * fileNameFromNative decodes UTF-8 and turns each byte outside a valid sequence into one unit of
 * U+DC80..U+DCFF. nativeFileName turns such a unit back into its byte, so a name read from the
 * system goes back as the same bytes. shownFileName and distinctFileName change only how a name is
 * displayed. The file-system helpers and the argument reader go through these same two
 * conversions, so a non-UTF-8 name reaches std::filesystem unchanged.
 */
#include "record_library/model/native_file_names.h"

#include "codec/files/utf_conversion.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace record_library {

namespace {

// A byte b is held as the unit 0xDC00 + b, and isEscapedByte accepts only 0xDC80..0xDCFF as such
// units.
constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF hold the bytes 0x80..0xFF
constexpr std::uint32_t kReplacement = 0xFFFD;

bool isEscapedByte(char16_t unit) { return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF; }

// The code point of a surrogate pair at `index` (moved onto its second unit), else the unit.
char32_t codePointAt(const QString& name, qsizetype& index)
{
    // Only a high surrogate directly followed by a low one is joined; any other unit, an escaped
    // byte included, is returned as it is and index stays put.
    const QChar unit = name[index];
    if (unit.isHighSurrogate() && index + 1 < name.size() && name[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, name[++index]);
    return unit.unicode();
}

}  // namespace

QString fileNameFromNative(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto count = static_cast<std::size_t>(bytes.size());
    QString name;
    name.reserve(bytes.size());
    for (std::size_t index = 0; index < count; ++index) {
        std::size_t last = index;
        // last comes back as the index of the sequence's final byte.
        const std::uint32_t code_point = codec::utf8_next_code_point(data, count, last);
        // The decoder gives U+FFFD for a bad sequence; only its own three bytes are that character.
        const bool valid = code_point != kReplacement ||
                           (last == index + 2 && data[index] == 0xEF && data[index + 1] == 0xBF && data[last] == 0xBD);
        // Example: the Latin-1 byte 0xE9 followed by 'b' decodes as U+FFFD without being EF BF BD,
        // so it becomes U+DCE9 and 'b' is decoded afresh; the real bytes EF BF BD stay the
        // character U+FFFD.
        if (!valid) {
            // The lead byte alone; what follows it is looked at again.
            name.append(QChar(static_cast<char16_t>(kEscapeBase + data[index])));
            continue;
        }
        if (QChar::requiresSurrogates(code_point)) {
            name.append(QChar(QChar::highSurrogate(code_point)));
            name.append(QChar(QChar::lowSurrogate(code_point)));
        } else {
            name.append(QChar(static_cast<char16_t>(code_point)));
        }
        // Moves onto the sequence's last byte; the loop's ++index then steps past it.
        index = last;
    }
    return name;
}

QByteArray nativeFileName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype index = 0; index < name.size(); ++index) {
        const char16_t unit = name[index].unicode();
        // Tested before codePointAt, so U+DCE9 goes out as the single byte 0xDCE9 - 0xDC00 = 0xE9
        // rather than as UTF-8 of U+FFFD.
        if (isEscapedByte(unit)) {
            bytes.append(static_cast<char>(unit - kEscapeBase));
            continue;
        }
        char32_t code_point = codePointAt(name, index);
        if (QChar::isSurrogate(code_point))
            code_point = kReplacement;  // a lone surrogate no system name gave
        std::uint8_t encoded[4];
        // length is how many of the four bytes were written.
        const std::int32_t length = codec::utf8_put_code_point(code_point, encoded, 0, sizeof encoded);
        bytes.append(reinterpret_cast<const char*>(encoded), length);
    }
    return bytes;
}

QString shownFileName(const QString& name)
{
    QString shown = name;
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const char16_t unit = shown[index].unicode();
        // A joined pair yields a code point other than its first unit and moves index past the
        // pair, so only a lone escape unit is replaced; the name keeps its length.
        if (codePointAt(shown, index) == unit && isEscapedByte(unit))
            shown[index] = QChar(static_cast<char16_t>(kReplacement));
    }
    return shown;
}

QString distinctFileName(const QString& name)
{
    // An escaped byte, not the second half of a character beyond U+FFFF.
    const auto escapedAt = [&name](qsizetype index) {
        return isEscapedByte(name[index].unicode()) && (index == 0 || !name[index - 1].isHighSurrogate());
    };
    QString shown;
    shown.reserve(name.size());
    for (qsizetype index = 0; index < name.size(); ++index) {
        const char16_t unit = name[index].unicode();
        if (escapedAt(index)) {
            // Escaped values lie in 0x80..0xFF, so there are always two digits: U+DCE9 is shown as
            // \xE9.
            shown += QStringLiteral("\\x") + QString::number(unit - kEscapeBase, 16).toUpper();
            continue;
        }
        shown += name[index];
        // A name holding a real backslash followed by x would look like an escaped byte, so that
        // backslash is shown doubled; a backslash followed by anything else stays single.
        if (unit == u'\\' && index + 1 < name.size() &&
            (name[index + 1] == QLatin1Char('x') || name[index + 1] == QLatin1Char('\\') || escapedAt(index + 1)))
            shown += QLatin1Char('\\');
    }
    return shown;
}

bool fileNameTaken(const QString& path)
{
    const QByteArray native = nativeFileName(path);
    std::error_code error;
    // symlink_status does not follow the link, so a dangling link counts as taken; an empty byte
    // name counts as free.
    return !native.isEmpty() && std::filesystem::exists(std::filesystem::symlink_status(native.constData(), error));
}

bool makeFolderPath(const QString& path, QString* reason)
{
    const QByteArray native = nativeFileName(path);
    // Starts as an error so that an empty name fails without touching the file system.
    std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!native.isEmpty()) {
        error.clear();
        std::filesystem::create_directories(native.constData(), error);
        // Something at the name that is no folder, which create_directories may take for done.
        if (!error && !std::filesystem::is_directory(native.constData(), error) && !error)
            error = std::make_error_code(std::errc::not_a_directory);
    }
    // reason is left untouched on success.
    if (error && reason)
        *reason = QString::fromLocal8Bit(std::strerror(error.value()));
    return !error;
}

QString commandLineFileName(int argc, const char* const* argv)
{
    if (argc < 2 || !argv[1])
        return {};
    return fileNameFromNative(QByteArrayView(argv[1]));
}

}  // namespace record_library
