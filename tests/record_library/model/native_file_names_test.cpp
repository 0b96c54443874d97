// File names between the system's bytes and the program's text: every byte string comes back as
// the same bytes, valid UTF-8 reads as its text, and what is shown has U+FFFD for each other byte.

#include "record_library/model/native_file_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toHex(' ').toStdString() << '"'; }

namespace record_library {
namespace {

TEST(NativeFileNames, EveryByteStringRoundTripsAndShowsItsBadBytesAsReplacements)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown;
    };
    const Case cases[] = {
        {"ASCII", "/data/plain.nist", u"/data/plain.nist"_qs},
        {"UTF-8 letters", "caf\xC3\xA9 \xE2\x82\xAC.nist", u"caf\u00E9 \u20AC.nist"_qs},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80.an2", u"\U0001F600.an2"_qs},
        {"the replacement character itself", "\xEF\xBF\xBD", u"\uFFFD"_qs},
        {"Latin-1", "lat\xE9.nist", u"lat\uFFFD.nist"_qs},
        {"bytes that are no text", "bad\xFF\xFE.nist", u"bad\uFFFD\uFFFD.nist"_qs},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"_qs},
        {"cut sequence before ASCII", "\xE2\x82z", u"\uFFFD\uFFFDz"_qs},
        {"cut sequence at the end", "x\xF0\x9F\x98", u"x\uFFFD\uFFFD\uFFFD"_qs},
        {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"_qs},
        {"encoded surrogate", "\xED\xB2\x80", u"\uFFFD\uFFFD\uFFFD"_qs},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"_qs},
        {"bad byte after a four-byte character", "\xF0\x9F\x98\x80\xE9", u"\U0001F600\uFFFD"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = fileNameFromNative(c.bytes);
        EXPECT_EQ(nativeFileName(name), c.bytes);
        EXPECT_EQ(shownFileName(name), c.shown);
        EXPECT_EQ(fileNameFromNative(nativeFileName(name)), name);
    }
    // Valid UTF-8 is its text; only the other bytes are escaped.
    EXPECT_EQ(fileNameFromNative("caf\xC3\xA9"), u"caf\u00E9"_qs);
    EXPECT_EQ(fileNameFromNative("lat\xE9"), QStringLiteral("lat") + QChar(0xDCE9));
    // Every single byte, and every pair of bytes, comes back as it was.
    for (int first = 1; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            QByteArray bytes(1, static_cast<char>(first));
            if (second != 0)
                bytes.append(static_cast<char>(second));
            ASSERT_EQ(nativeFileName(fileNameFromNative(bytes)), bytes);
        }
}

// In a list of files each escaped byte shows as \xHH, so names that differ only in such bytes, or
// in a literal "\x.." against an escaped byte, never look alike; a backslash is doubled only where
// it would otherwise read as the start of an escape.
TEST(NativeFileNames, ListedNamesShowEachBadByteAndNeverLookAlike)
{
    struct Case {
        QByteArray bytes;
        QString listed;
    };
    const Case cases[] = {
        {"plain.nist", u"plain.nist"_qs},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80.nist", u"caf\u00E9 \U0001F600.nist"_qs},
        {"lat\xE9.nist", u"lat\\xE9.nist"_qs},
        {"bad\xFF\xFE.nist", u"bad\\xFF\\xFE.nist"_qs},
        {"a\x80z", u"a\\x80z"_qs},
        {"\xEF\xBF\xBD", u"\uFFFD"_qs},
        // Literal backslashes: left alone unless an escape could be read from them.
        {"C:\\scans\\a.png", u"C:\\scans\\a.png"_qs},
        {"a\\xFF.png", u"a\\\\xFF.png"_qs},
        {"a\\\xFF.png", u"a\\\\\\xFF.png"_qs},
        {"a\\\\b", u"a\\\\\\b"_qs},
        {"end\\", u"end\\"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(distinctFileName(fileNameFromNative(c.bytes)), c.listed) << c.bytes.toHex(' ').toStdString();

    // No two names of up to four bytes from a set that holds every kind look alike (a literal "\\xFF"
    // among them).
    const char alphabet[] = {'a', 'x', 'F', '\\', '\x80', '\xC3', '\xA9', '\xFF'};
    std::set<QString> listed;
    int names = 0;
    for (int length = 1; length <= 4; ++length) {
        std::vector<int> digits(static_cast<std::size_t>(length), 0);
        for (;;) {
            QByteArray bytes;
            for (const int digit : digits)
                bytes.append(alphabet[digit]);
            listed.insert(distinctFileName(fileNameFromNative(bytes)));
            ++names;
            std::size_t place = 0;
            while (place < digits.size() && ++digits[place] == static_cast<int>(sizeof alphabet))
                digits[place++] = 0;
            if (place == digits.size())
                break;
        }
    }
    EXPECT_EQ(static_cast<int>(listed.size()), names);
}

TEST(NativeFileNames, TheCommandLineFileIsTheFirstArgumentAsTheSystemGaveIt)
{
    const char* withFile[] = {"quorstel", "/cases/lat\xE9.nist", "other"};
    EXPECT_EQ(nativeFileName(commandLineFileName(3, withFile)), QByteArray("/cases/lat\xE9.nist"));
    const char* alone[] = {"quorstel"};
    EXPECT_TRUE(commandLineFileName(1, alone).isEmpty());
}

}  // namespace
}  // namespace record_library
