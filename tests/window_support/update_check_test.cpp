// The update check: version comparison, the version document, the token file and the settings
// folder, the answer read from bytes, and the whole fetch against real HTTPS servers on 127.0.0.1
// (good answers, bad answers, bad TLS and certificates, redirects, time limits, the head's cap, a
// request sent again), then the check's dialogs and the sentinel token that must go nowhere but
// the update host.

#include "tests/window_support/https_test_server.h"
#include "tests/window_support/read_answer.h"
#include "tests/window_support/window_fakes.h"

#include "window_support/system_facts.h"
#include "window_support/update_check.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSslSocket>
#include <QStandardPaths>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using https_test::HttpsTestServer;
using https_test::RecordedRequest;
using https_test::TestResponse;
using window_support::UpdateProduct;
using window_support::UpdateResult;
using Outcome = window_support::UpdateResult::Outcome;

const QByteArray kSentinelToken = "qs-SENTINEL-7f3a9c2e-token";

// --- comparison and document -------------------------------------------------------------------

TEST(VersionCompare, PartsCompareAsWholeNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    for (const Case& c : {
             Case{"5.9", "5.10", -1},
             Case{"5.10", "5.9", 1},
             Case{"5.3", "5.3.0", 0},
             Case{"5.3.0.0", "5.3", 0},
             Case{"5.3", "5.4", -1},
             Case{"5.3", "5.2", 1},
             Case{"5.3", "6.", -1},    // "6" as the check passes it on, with its dot
             Case{"6.", "6.0", 0},     // a final dot gives an empty part, which counts as 0
             Case{"5.3", "5.4\n", -1}, // a line break ends the part and is ignored
             Case{"5.3", " 5.4\r\n", -1},
             Case{"5.4\t", "5.4", 0},
             Case{"5.3", "abc", 1},    // a part that does not begin with an integer counts as 0
             Case{"5.3", "5.x", 1},
             Case{"5.x4", "5.0", 0},
             // A part counts by the integer it begins with: a suffix does not make a release older.
             Case{"5.3", "5.4-beta", -1},
             Case{"5.3", "5.4-rc1", -1},
             Case{"5.3", "5.4+build.7", -1},  // "4+build" is 4, "7" a third part
             Case{"5.4+build.7", "5.4.7", 0},
             Case{"5.3", "6+build.", -1},
             Case{"5.4-beta", "5.4", 0},
             Case{"5.4rc2", "5.4rc1", 0},
             Case{"5.10a", "5.9z", 1},
             Case{"5.-1rc", "5.-1", 0},
             Case{"5.3", "5.4 beta", -1},  // the blank ends "4"; "beta" is a third part, 0
             Case{"5.4 1", "5.4.1", 0},    // a blank between numbers ends a part like a dot
             Case{"5 .4", "5.4", 0},       // a blank before the dot does not make an empty part
             Case{"5. .4", "5..4", 0},     // blanks between two dots do not part them
             Case{"5..4", "5.0.4", 0},     // two adjacent dots give an empty part
             Case{"5.3", "5..4", 1},
             Case{"5.3", "5.", 1},
             Case{"05.03", "5.3", 0},  // leading zeros
             Case{"5.+3", "5.3", 0},   // a sign belongs to the integer
             Case{"5.-1", "5.0", -1},
             Case{"5.-2", "5.-10", 1},
             Case{"5.-0", "5.0", 0},
             Case{"5.-", "5.0", 0},    // a sign alone is no integer
             Case{"5.3", "5.99999999999999999999999", -1},  // no overflow on long parts
             Case{"5.100000000000000000000", "5.99999999999999999999", 1},
             Case{"", "", 0},
             Case{"", "0.0", 0},
             Case{"1..2", "1.0.2", 0},
         }) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(window_support::VersionCompare(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected);
    }
}

TEST(VersionDocument, PublishedVersionOrNothing)
{
    const QByteArray longest(window_support::kMaxPublishedVersionLength, '5');
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QString> version;
    };
    for (const Case& c : {
             Case{"plain", https_test::versionDocument("5.4"), QStringLiteral("5.4")},
             Case{"no dot", https_test::versionDocument("6"), QStringLiteral("6")},
             Case{"blanks and a line break around", https_test::versionDocument("  5.4\n"), QStringLiteral("5.4")},
             Case{"any root name, other elements first", "<r><name>x</name><version>5.10</version></r>",
                  QStringLiteral("5.10")},
             Case{"the first version element counts", "<r><version>5.5</version><version>9</version></r>",
                  QStringLiteral("5.5")},
             Case{"a suffix", https_test::versionDocument("5.4-beta"), QStringLiteral("5.4-beta")},
             Case{"a digit somewhere", https_test::versionDocument("v2"), QStringLiteral("v2")},
             // No digit at all is no version.
             Case{"letters only", https_test::versionDocument("abc"), std::nullopt},
             Case{"a dot alone", https_test::versionDocument("."), std::nullopt},
             Case{"a hyphen alone", https_test::versionDocument("-"), std::nullopt},
             Case{"signs and dots", https_test::versionDocument("+.-..RC"), std::nullopt},
             Case{"a number and a word", https_test::versionDocument("5.4 beta"), std::nullopt},
             Case{"final dot", https_test::versionDocument("5."), QStringLiteral("5.")},
             Case{"32 characters", https_test::versionDocument(longest), QString::fromLatin1(longest)},
             Case{"32 characters and blanks around", https_test::versionDocument(" " + longest + "\n"),
                  QString::fromLatin1(longest)},
             Case{"33 characters", https_test::versionDocument(longest + "5"), std::nullopt},
             Case{"60,000 digits", https_test::versionDocument(QByteArray(60000, '9')), std::nullopt},
             Case{"empty element", https_test::versionDocument(""), std::nullopt},
             Case{"blanks alone", https_test::versionDocument(" \n\t"), std::nullopt},
             Case{"no version element", "<r><release>5.4</release></r>", std::nullopt},
             Case{"version deeper than the root's child", "<r><a><version>5.4</version></a></r>", std::nullopt},
             Case{"version with an element inside", "<r><version><b>5.4</b></version></r>", std::nullopt},
             Case{"not XML", "version=5.4\n", std::nullopt},
             Case{"broken after the element", "<r><version>5.4</version><x></r>", std::nullopt},
             Case{"a version element in another namespace does not count",
                  "<r xmlns:a=\"urn:a\"><a:version>9.9</a:version><version>5.2</version></r>",
                  QStringLiteral("5.2")},
             Case{"an unprefixed one under the root's default namespace counts",
                  "<root xmlns=\"urn:x\"><version>5.4</version></root>", QStringLiteral("5.4")},
             Case{"a prefixed one does not, even of the default namespace",
                  "<r xmlns=\"urn:a\" xmlns:a=\"urn:a\"><a:version>9.9</a:version></r>", std::nullopt},
             Case{"a prefixed one of another namespace does not, beside the default one",
                  "<r xmlns=\"urn:x\" xmlns:x=\"urn:y\"><x:version>9.9</x:version><version>5.2</version></r>",
                  QStringLiteral("5.2")},
             Case{"nor one whose prefix is undeclared", "<r><a:version>9.9</a:version></r>", std::nullopt},
             Case{"empty body", "", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window_support::publishedVersionOf(c.body), c.version);
    }
    const UpdateResult underDefaultNamespace =
        window_support::updateResultOf("<root xmlns=\"urn:x\"><version>5.4</version></root>", QStringLiteral("5.3"));
    EXPECT_EQ(underDefaultNamespace.outcome, Outcome::NewerAvailable);
    EXPECT_EQ(underDefaultNamespace.publishedVersion, QStringLiteral("5.4"));
}

// The edge cases of the comparison as the user meets them: own version 5.3 unless said.
TEST(VersionDocument, OutcomeForEachPublishedText)
{
    struct Case {
        QByteArray published;
        Outcome outcome;
        const char* shown;
        const char* own = "5.3";
    };
    for (const Case& c : {
             Case{"5.4", Outcome::NewerAvailable, "5.4"},
             Case{"5.3.0", Outcome::UpToDate, "5.3.0"},
             Case{"5.10", Outcome::NewerAvailable, "5.10", "5.9"},
             Case{"6", Outcome::NewerAvailable, "6."},
             Case{"5.2", Outcome::UpToDate, "5.2"},
             Case{"5.4-beta", Outcome::NewerAvailable, "5.4-beta"},
             Case{"5.4-rc1", Outcome::NewerAvailable, "5.4-rc1"},
             Case{"5.4+build.7", Outcome::NewerAvailable, "5.4+build.7"},
             Case{"6+build", Outcome::NewerAvailable, "6+build."},
             Case{"5.3-rc1", Outcome::UpToDate, "5.3-rc1"},
             Case{"5.2-beta", Outcome::UpToDate, "5.2-beta"},
             Case{"abc", Outcome::Failed, ""},  // no digit: no version
             Case{".", Outcome::Failed, ""},
             Case{"-", Outcome::Failed, ""},
             Case{"5.4\n", Outcome::NewerAvailable, "5.4"},
             Case{" 5.4\t", Outcome::NewerAvailable, "5.4"},  // blanks at the ends are trimmed
             Case{"5.", Outcome::UpToDate, "5."},
             Case{"5..4", Outcome::UpToDate, "5..4"},
             Case{"5", Outcome::UpToDate, "5.", "5"},  // the own version gets its dot too
             Case{"5.3.0.0.0.0.0.0.0.0.0.0.0.0.0.1", Outcome::NewerAvailable, "5.3.0.0.0.0.0.0.0.0.0.0.0.0.0.1"},
             Case{"5.4.RC-1+b", Outcome::NewerAvailable, "5.4.RC-1+b"},  // every kind of character a version may hold
             Case{QByteArray(33, '9'), Outcome::Failed, ""},
             // Only letters, digits, dots, '+' and '-': a blank within would let the server write
             // a sentence, markup, controls, bidi and format characters would reach the user's box.
             // Markup as sent (no well-formed document) and as the element's text, escaped or in a
             // CDATA section.
             Case{"6 Get it at www.example.com", Outcome::Failed, ""},
             Case{"5.4 beta", Outcome::Failed, ""},
             Case{"5.4 RC-1+b", Outcome::Failed, ""},
             Case{"6 .1", Outcome::Failed, ""},
             Case{"6.<img height=99999>", Outcome::Failed, ""},
             Case{"6.&lt;img height=99999&gt;", Outcome::Failed, ""},
             Case{"<![CDATA[6.<img height=99999>]]>", Outcome::Failed, ""},
             Case{"6.<a href=http://e.vil>here</a>", Outcome::Failed, ""},
             Case{"6.&lt;a href=http://e.vil&gt;here&lt;/a&gt;", Outcome::Failed, ""},
             Case{"6.&lt;b&gt;x&lt;/b&gt;", Outcome::Failed, ""},
             Case{"6.\xe2\x80\xae" "1.5", Outcome::Failed, ""},  // right-to-left override
             Case{"6.\xe2\x80\x8f" "1", Outcome::Failed, ""},    // right-to-left mark
             Case{"6.\xe2\x81\xa6" "1", Outcome::Failed, ""},    // left-to-right isolate
             Case{"6.\xe2\x80\x8b" "1", Outcome::Failed, ""},    // zero-width space
             Case{"6.\xf3\xa0\x80\x81" "1", Outcome::Failed, ""},  // a tag character
             Case{"6.\xc2\xad" "1", Outcome::Failed, ""},         // soft hyphen
             Case{"5.4\xc2\xa0", Outcome::Failed, ""},            // a no-break space is no blank
             Case{"\xef\xbc\x96", Outcome::Failed, ""},          // a full-width digit
             Case{"6\n\n\n\n\n\n\n\n.1", Outcome::Failed, ""},      // line breaks inside
             Case{"6.\t1", Outcome::Failed, ""},
             Case{"6.&#13;1", Outcome::Failed, ""},
             Case{"6.&#127;1", Outcome::Failed, ""},
             Case{"6_1", Outcome::Failed, ""},
             Case{"6,1", Outcome::Failed, ""},
             Case{"\"6\"", Outcome::Failed, ""},
             Case{QByteArray(60000, '9'), Outcome::Failed, ""},
             Case{"", Outcome::Failed, ""},
         }) {
        SCOPED_TRACE(c.published.left(40).toStdString());
        const UpdateResult result =
            window_support::updateResultOf(https_test::versionDocument(c.published), QString::fromLatin1(c.own));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.publishedVersion, QString::fromLatin1(c.shown));
    }
}

TEST(UpdateSettings, UrlsAreHttpsOnlyAndReducedToOriginAndPath)
{
    window_support::UpdateServerSettings settings;
    settings.updateServer = QUrl(QStringLiteral("https://user:secret@updates.example:8443/ignored?x=1#y"));
    settings.downloadServer = QUrl(QStringLiteral("https://www.example/shop"));
    EXPECT_EQ(window_support::updateRequestUrl(settings, UpdateProduct::Quorstel),
              QUrl(QStringLiteral("https://updates.example:8443/downloads/NIST/Quorstel_version.xml")));
    EXPECT_EQ(window_support::updateRequestUrl(settings, UpdateProduct::Glimmerset),
              QUrl(QStringLiteral("https://updates.example:8443/downloads/WSQ/Glimmerset_version.xml")));
    EXPECT_EQ(window_support::downloadPageUrl(settings, UpdateProduct::Quorstel),
              QUrl(QStringLiteral("https://www.example/shop/index.php?page=download_quorstel")));
    EXPECT_EQ(window_support::downloadPageUrl(settings, UpdateProduct::Glimmerset),
              QUrl(QStringLiteral("https://www.example/shop/index.php?page=download_glimmerset")));
    for (const char* refused : {"http://updates.example", "ftp://updates.example", "https://", "updates.example", ""}) {
        SCOPED_TRACE(refused);
        settings.updateServer = QUrl(QString::fromLatin1(refused));
        settings.downloadServer = settings.updateServer;
        EXPECT_FALSE(window_support::updateRequestUrl(settings, UpdateProduct::Quorstel).isValid());
        EXPECT_FALSE(window_support::downloadPageUrl(settings, UpdateProduct::Quorstel).isValid());
    }
}

TEST(UpdateSettings, DefaultsAreThePublisherAndIniValuesOverride)
{
    test_support::ScopedConfigHome home;
    window_support::UpdateServerSettings settings = window_support::userUpdateServerSettings();
    EXPECT_EQ(settings.updateServer, QUrl(QString::fromLatin1(window_support::kPublisherSite)));
    EXPECT_EQ(settings.downloadServer, QUrl(QString::fromLatin1(window_support::kPublisherSite)));
    EXPECT_TRUE(settings.token.isEmpty());
    EXPECT_EQ(settings.transferTimeoutMs, 5000);
    EXPECT_EQ(settings.overallTimeoutMs, 15000);
    EXPECT_EQ(settings.maxBodyBytes, 65536);
    EXPECT_EQ(window_support::updateUserAgent(UpdateProduct::Quorstel),
              "Quorstel/" + window_support::productVersion().toLatin1() + " (Linux; " +
                  QSysInfo::buildCpuArchitecture().toLatin1() + ")");
    EXPECT_TRUE(window_support::updateUserAgent(UpdateProduct::Glimmerset).startsWith("Glimmerset/5.3 (Linux; "));

    const QString folder = QString::fromStdString(home.path().string()) + QStringLiteral("/Marlivox/Quorstel");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile ini(folder + QStringLiteral("/Quorstel.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Update]\nUpdateServer=https://updates.example:8443\nDownloadServer=https://shop.example/\n");
    ini.close();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ini.fileName()).constData(), 0644), 0);
    settings = window_support::userUpdateServerSettings();
    EXPECT_EQ(settings.updateServer, QUrl(QStringLiteral("https://updates.example:8443")));
    EXPECT_EQ(settings.downloadServer, QUrl(QStringLiteral("https://shop.example/")));
    EXPECT_EQ(window_support::updateTokenPath(), folder + QStringLiteral("/update_token"));
}

// Writes `content` to a new file of the given mode (umask aside).
void writeFileWithMode(const QString& path, const QByteArray& content, mode_t mode)
{
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(UpdateToken, OnlyFromAFileNobodyElseMayReadOrPlace)
{
    test_support::TempDir temp;
    const QString folder = QString::fromStdString(temp.path().string());
    const QString path = folder + QStringLiteral("/update_token");
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    struct Case {
        const char* name;
        QByteArray content;
        mode_t mode;
        QByteArray token;  // empty: ignored, and the user is told why
    };
    for (const Case& c : {
             Case{"0600", "abc123\n", 0600, "abc123"},
             Case{"0400, blanks around, no final line break", "  abc123 ", 0400, "abc123"},
             Case{"a Windows line end", "abc123\r\n", 0600, "abc123"},
             Case{"two lines", "abc123\nsecond\n", 0600, ""},
             Case{"0640: the group may read", "abc123\n", 0640, ""},
             Case{"0604: anyone may read", "abc123\n", 0604, ""},
             Case{"0620: the group may write", "abc123\n", 0620, ""},
             Case{"a blank inside", "abc 123\n", 0600, ""},
             Case{"a tab inside", "abc\t123\n", 0600, ""},
             Case{"a carriage return inside", "abc\r123\n", 0600, ""},
             Case{"not ASCII", "abc\xc3\xa9\n", 0600, ""},
             Case{"exactly 4 KiB", QByteArray(4096, 'a'), 0600, QByteArray(4096, 'a')},
             Case{"over 4 KiB", QByteArray(4097, 'a'), 0600, ""},
         }) {
        SCOPED_TRACE(c.name);
        writeFileWithMode(path, c.content, c.mode);
        const window_support::UpdateTokenFile read = window_support::readUpdateToken(path);
        EXPECT_EQ(read.token, c.token);
        EXPECT_EQ(read.ignoredBecause.isEmpty(), !c.token.isEmpty());
        EXPECT_FALSE(read.ignoredBecause.contains(QStringLiteral("abc"))) << read.ignoredBecause.toStdString();
        EXPECT_FALSE(read.ignoredBecause.contains(u'\n'));
    }

    // What the file is, or where it lies, rather than what it holds.
    const QString another = folder + QStringLiteral("/another_private_file");
    writeFileWithMode(another, "the-other-file-s-secret\n", 0600);
    const QByteArray folderName = QFile::encodeName(folder);
    const QByteArray pathName = QFile::encodeName(path);
    struct Placement {
        const char* name;
        std::function<bool()> place;  // false when this system cannot make the case
        const char* told;
    };
    const bool root = ::getuid() == 0;
    for (const Placement& c : {
             Placement{"a symbolic link to another 0600 file of the user's",
                       [&] { return ::symlink(QFile::encodeName(another).constData(), pathName.constData()) == 0; },
                       "it is a symbolic link"},
             Placement{"a named pipe nobody writes to", [&] { return ::mkfifo(pathName.constData(), 0600) == 0; },
                       "it is not a regular file"},
             Placement{"a folder", [&] { return ::mkdir(pathName.constData(), 0700) == 0; }, "it is not a regular file"},
             Placement{"its folder may be written by the group",
                       [&] {
                           writeFileWithMode(path, "abc123\n", 0600);
                           return ::chmod(folderName.constData(), 0770) == 0;
                       },
                       "its folder is not yours alone"},
             Placement{"somebody else's file",
                       [&] {
                           writeFileWithMode(path, "abc123\n", 0600);
                           return root && ::chown(pathName.constData(), 65534, 65534) == 0;
                       },
                       "it is not your own"},
             Placement{"in somebody else's folder",
                       [&] {
                           writeFileWithMode(path, "abc123\n", 0600);
                           return root && ::chown(folderName.constData(), 65534, 65534) == 0;
                       },
                       "it is not your own"},
         }) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        QDir().rmdir(path);
        ASSERT_EQ(::chmod(folderName.constData(), 0700), 0);
        ASSERT_EQ(::chown(folderName.constData(), ::getuid(), ::getgid()), 0);
        if (!c.place()) {
            std::printf("(not made here: %s)\n", c.name);
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        const window_support::UpdateTokenFile read = window_support::readUpdateToken(path);
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_TRUE(read.token.isEmpty());
        EXPECT_TRUE(read.ignoredBecause.contains(QString::fromLatin1(c.told))) << read.ignoredBecause.toStdString();
        // The file, or the whole folder where it is not used.
        EXPECT_TRUE(read.ignoredBecause.contains(QFileInfo(path).absolutePath()));
        EXPECT_FALSE(read.ignoredBecause.contains(QStringLiteral("secret")));
    }
    ASSERT_EQ(::chmod(folderName.constData(), 0700), 0);
    ASSERT_EQ(::chown(folderName.constData(), ::getuid(), ::getgid()), 0);

    // No file: no token and nothing to tell.
    QFile::remove(path);
    QDir().rmdir(path);
    const window_support::UpdateTokenFile none = window_support::readUpdateToken(path);
    EXPECT_TRUE(none.token.isEmpty());
    EXPECT_TRUE(none.ignoredBecause.isEmpty());
}

// A settings folder of the user's with "Quorstel.ini" naming `updateServer` (and `downloadServer`
// when given), and its token file.
struct SettingsFolder {
    test_support::TempDir temp;
    QString folder = QString::fromStdString(temp.path().string()) + QStringLiteral("/Quorstel/");
    QByteArray folderName = QFile::encodeName(folder);
    QString ini = folder + QStringLiteral("Quorstel.ini");

    explicit SettingsFolder(const QString& updateServer, const QByteArray& token = {},
                            const QString& downloadServer = {})
    {
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(::chmod(folderName.constData(), 0700), 0);
        QByteArray content = "[Update]\nUpdateServer=" + updateServer.toLatin1() + "\n";
        if (!downloadServer.isEmpty())
            content += "DownloadServer=" + downloadServer.toLatin1() + "\n";
        writeFileWithMode(ini, content, 0644);
        if (!token.isEmpty())
            writeFileWithMode(folder + QStringLiteral("update_token"), token + '\n', 0600);
    }
};

const QUrl kBuiltInServer(QStringLiteral("https://publisher.example"));
const QString kNamedServer = QStringLiteral("https://elsewhere.example:8443");
const QString kNamedDownloadServer = QStringLiteral("https://downloads.elsewhere.example/");
const QUrl kPublisherSite(QString::fromLatin1(window_support::kPublisherSite));

// Where the settings file, or its folder, could have been written by someone else, the hosts it
// names are not used: not asked for the version, nor opened in the browser for the download.
enum class Weakness {
    None,
    GroupWritableFolder,
    OthersWritableFolder,
    GroupWritableFile,
    LinkedFile,
    OthersFile,
    OwnLinkAtTheFolder,     // a dotfile manager's: followed
    OthersLinkAtTheFolder,  // to a folder of the user's, made by whoever may write the folder above
};

// Makes `weakness` in `settings`; false when this system cannot (chown needs root).
bool weaken(SettingsFolder& settings, Weakness weakness)
{
    const QByteArray ini = QFile::encodeName(settings.ini);
    switch (weakness) {
    case Weakness::None: return true;
    case Weakness::GroupWritableFolder: return ::chmod(settings.folderName.constData(), 0770) == 0;
    case Weakness::OthersWritableFolder: return ::chmod(settings.folderName.constData(), 01777) == 0;
    case Weakness::GroupWritableFile: return ::chmod(ini.constData(), 0664) == 0;
    case Weakness::LinkedFile: {
        const QString target = QString::fromStdString(settings.temp.path().string()) + QStringLiteral("/real.ini");
        return QFile::rename(settings.ini, target) && QFile::link(target, settings.ini);
    }
    case Weakness::OthersFile: return ::getuid() == 0 && ::chown(ini.constData(), 65534, 65534) == 0;
    case Weakness::OwnLinkAtTheFolder:
    case Weakness::OthersLinkAtTheFolder: {
        const uid_t owner = weakness == Weakness::OwnLinkAtTheFolder ? ::getuid() : 65534;
        const QString link = settings.folder.chopped(1);
        const QString real = QString::fromStdString(settings.temp.path().string()) + QStringLiteral("/dotfiles");
        return (owner == ::getuid() || ::getuid() == 0) && QDir().rename(link, real) && QFile::link(real, link) &&
               ::lchown(QFile::encodeName(link).constData(), owner, owner) == 0;
    }
    }
    return false;
}

// A refused file that names a server stops the check (see settingsNotice): the user is told which
// file and why, and neither the named nor the built-in host is asked. The token is taken from a
// folder the check takes, whatever the settings file.
TEST(UpdateSettings, OtherHostsOnlyFromAFileNobodyElseCouldWrite)
{
    struct Case {
        const char* name;
        Weakness weakness;
        const char* told;  // empty: honoured
        bool tokenTaken;
        bool folderUnused = false;  // nothing in it used: the built-in servers, no token, the folder told
    };
    const char* kFolderNotYours = "its folder is not yours alone (it must be your own and writable by you only)";
    for (const Case& c : {
             Case{"the user's own folder and file", Weakness::None, "", true},
             Case{"a folder the group may write", Weakness::GroupWritableFolder, kFolderNotYours, false},
             Case{"a folder anyone may write, sticky or not", Weakness::OthersWritableFolder, "others may write it",
                  false, true},
             Case{"a file the group may write", Weakness::GroupWritableFile,
                  "others may change it (it must be writable by you alone)", true},
             Case{"a symbolic link to the user's own file", Weakness::LinkedFile, "it is a symbolic link", true},
             Case{"somebody else's file", Weakness::OthersFile, "it is not your own", true},
             Case{"the user's own link at the folder", Weakness::OwnLinkAtTheFolder, "", true},
             Case{"somebody else's link at the folder, to the user's own", Weakness::OthersLinkAtTheFolder,
                  "it is reached through a symbolic link that is not yours", false, true},
         }) {
        SCOPED_TRACE(c.name);
        for (const bool updateServerOnly : {false, true}) {
            SCOPED_TRACE(updateServerOnly ? "UpdateServer alone" : "both servers");
            SettingsFolder settings(kNamedServer, "sentinel-token", updateServerOnly ? QString() : kNamedDownloadServer);
            if (!weaken(settings, c.weakness)) {
                std::printf("(not made here: %s)\n", c.name);
                continue;
            }
            const window_support::UpdateServerSettings read =
                window_support::updateServerSettingsIn(settings.folder, kBuiltInServer);
            EXPECT_EQ(read.token, c.tokenTaken ? QByteArray("sentinel-token") : QByteArray());
            EXPECT_EQ(read.tokenNotice.isEmpty(), c.tokenTaken) << read.tokenNotice.toStdString();
            if (c.folderUnused) {
                EXPECT_EQ(read.updateServer, kBuiltInServer);
                EXPECT_EQ(read.downloadServer, kPublisherSite);
                EXPECT_TRUE(read.settingsNotice.isEmpty());
                EXPECT_TRUE(read.tokenNotice.startsWith(QStringLiteral("The settings folder \"") + settings.folder +
                                                        QStringLiteral("\" is not used: ") + QString::fromLatin1(c.told)))
                    << read.tokenNotice.toStdString();
                continue;
            }
            if (!*c.told) {
                EXPECT_EQ(read.updateServer, QUrl(kNamedServer));
                EXPECT_EQ(read.downloadServer, updateServerOnly ? kPublisherSite : QUrl(kNamedDownloadServer));
                EXPECT_TRUE(read.settingsNotice.isEmpty());
                continue;
            }
            EXPECT_EQ(read.updateServer, kBuiltInServer);
            EXPECT_EQ(read.downloadServer, kPublisherSite);
            EXPECT_EQ(read.settingsNotice, QStringLiteral("The settings file \"") + settings.ini +
                                               QStringLiteral("\" names an update or download server but is ignored: ") +
                                               QString::fromLatin1(c.told) + u'.');
        }
    }
    // A download server alone counts as well.
    {
        SettingsFolder settings(QString{}, {}, kNamedDownloadServer);
        ASSERT_TRUE(weaken(settings, Weakness::GroupWritableFile));
        EXPECT_FALSE(window_support::updateServerSettingsIn(settings.folder, kBuiltInServer).settingsNotice.isEmpty());
    }
    // Nothing named, or no file, whatever its folder or mode: the built-in servers, nothing to tell.
    for (const Weakness weakness : {Weakness::GroupWritableFile, Weakness::LinkedFile, Weakness::GroupWritableFolder}) {
        for (const char* content :
             {"", "[View]\nactive_page=1\n", "[Update]\nUpdateServer=\n", "[Other]\nUpdateServer=https://x.example\n"}) {
            SCOPED_TRACE(content);
            SettingsFolder settings(QString{});
            if (*content) {
                writeFileWithMode(settings.ini, content, 0644);
                ASSERT_TRUE(weaken(settings, weakness));
            } else {
                QFile::remove(settings.ini);
            }
            const window_support::UpdateServerSettings read =
                window_support::updateServerSettingsIn(settings.folder, kBuiltInServer);
            EXPECT_EQ(read.updateServer, kBuiltInServer);
            EXPECT_EQ(read.downloadServer, kPublisherSite);
            EXPECT_TRUE(read.settingsNotice.isEmpty()) << read.settingsNotice.toStdString();
        }
    }
}

// Whoever may write the folder above may swap the settings folder for another at any moment: the
// server a settings file names and the token go together only as one folder holds them. Two
// folders of the user's that the check takes are swapped over and over while the check reads: the
// token of the one never goes with the server that the other names.
TEST(UpdateSettings, TheTokenGoesOnlyWithTheServersOfItsOwnFolder)
{
    SettingsFolder settings(QString{}, "sentinel-token");
    const QString downloads = QString::fromStdString(settings.temp.path().string()) + QStringLiteral("/Downloads/");
    ASSERT_TRUE(QDir().mkpath(downloads));
    ASSERT_EQ(::chmod(QFile::encodeName(downloads).constData(), 0700), 0);
    writeFileWithMode(downloads + QStringLiteral("Quorstel.ini"), "[Update]\nUpdateServer=" + kNamedServer.toLatin1() + "\n",
                      0644);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(settings.folder.chopped(1));
        const QByteArray b = QFile::encodeName(downloads.chopped(1));
        while (!stop)
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    });
    int together = 0;
    int named = 0;
    int tokens = 0;
    for (int check = 0; check < 10000; ++check) {
        const window_support::UpdateServerSettings read = window_support::updateServerSettingsIn(settings.folder, kBuiltInServer);
        const bool namedServer = read.updateServer == QUrl(kNamedServer);
        named += namedServer;
        tokens += !read.token.isEmpty();
        together += namedServer && !read.token.isEmpty();
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(together, 0);
    // Each folder was found there in turn.
    EXPECT_GT(named, 0);
    EXPECT_GT(tokens, 0);
}

// --- the answer as bytes ------------------------------------------------------------------------

// How an answer ends must not hang on how its bytes come: in reads as large as the reader takes,
// in the socket's 16 KiB chunks, or byte by byte.
TEST(UpdateResponse, TheSameAnswerEndsTheSameWhateverItsReads)
{
    using Step = window_support::UpdateResponseReader::Step;
    const QByteArray document = https_test::versionDocument("5.4");
    const QByteArray length = QByteArray::number(document.size());
    struct Case {
        const char* name;
        QByteArray answer;
        Step step;
        QByteArray body = {};
        QByteArray location = {};
        qint64 maxHead = 64 * 1024;
        qint64 maxBody = 64 * 1024;
    };
    for (const Case& c : {
             Case{"cut at its length", "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + document + "more",
                  Step::Body, document},
             Case{"ended by the close", "HTTP/1.0 200 OK\n\n" + document, Step::Body, document},
             Case{"more than the cap after its length, in the head's read",
                  "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + document + QByteArray(300, 'x'),
                  Step::Body, document, {}, 1024, 200},
             Case{"more than the cap after its length, in a later read",
                  "HTTP/1.1 200 OK\r\nContent-Length: 65000\r\nX-Filler: " + QByteArray(2000, 'h') + "\r\n\r\n" +
                      QByteArray(65000, 'd') + QByteArray(20000, 'x'),
                  Step::Body, QByteArray(65000, 'd')},
             Case{"shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + document, Step::Failed},
             Case{"a length over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n" + document, Step::Failed},
             Case{"a body over the cap", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(65537, 'x'), Step::Failed},
             Case{"a head over the cap", "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(100, 'h') + "\r\n\r\n" + document,
                  Step::Failed, {}, {}, 64},
             Case{"a transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", Step::Failed},
             Case{"a redirect", "HTTP/1.1 302 Found\r\nLocation: /elsewhere.xml\r\n\r\n", Step::Redirect, {}, "/elsewhere.xml"},
             Case{"no HTTP answer", "SSH-2.0-OpenSSH\r\n\r\n", Step::Failed},
         }) {
        SCOPED_TRACE(c.name);
        for (const qint64 piece : {qint64(0), qint64(16 * 1024), qint64(1)}) {
            SCOPED_TRACE(piece);
            const read_answer::Ending ending =
                read_answer::readAnswer(c.answer, c.maxHead, c.maxBody, [piece](int) { return piece; });
            EXPECT_EQ(ending.step, c.step);
            EXPECT_EQ(ending.body, c.body);
            EXPECT_EQ(ending.location, c.location);
        }
    }
}

// --- against real servers ----------------------------------------------------------------------

class UpdateServerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(QSslSocket::supportsSsl()) << "Qt has no TLS backend";
        ASSERT_TRUE(https_test::certificates().made) << https_test::certificates().failure.toStdString();
    }

    // A server for 127.0.0.1 with the test CA's certificate.
    std::unique_ptr<HttpsTestServer> serve(HttpsTestServer::Handler handler)
    {
        return serveAs(https_test::certificates().localHost, std::move(handler));
    }
    std::unique_ptr<HttpsTestServer> serveAs(const https_test::CertificateAndKey& identity,
                                             HttpsTestServer::Handler handler,
                                             https_test::ServerTls tls = https_test::ServerTls::Modern)
    {
        auto server = std::make_unique<HttpsTestServer>(identity, std::move(handler), tls);
        EXPECT_TRUE(server->start());
        return server;
    }

    static window_support::UpdateServerSettings settingsFor(const HttpsTestServer& server)
    {
        window_support::UpdateServerSettings settings;
        settings.updateServer = QUrl(server.origin());
        settings.downloadServer = QUrl(QStringLiteral("https://shop.example"));
        settings.token = kSentinelToken;
        settings.tls = https_test::trustingTestCaOnly();
        return settings;
    }

    // Runs one fetch to its end.
    UpdateResult fetch(const window_support::UpdateServerSettings& settings,
                       UpdateProduct product = UpdateProduct::Quorstel)
    {
        window_support::UpdateFetch fetcher(product, settings);
        QSignalSpy finished(&fetcher, &window_support::UpdateFetch::finished);
        QElapsedTimer clock;
        clock.start();
        fetcher.start();
        EXPECT_EQ(finished.count(), 0) << "finished from within start()";
        if (!finished.wait(30000))
            return {};
        elapsedMs = clock.elapsed();
        // Exactly once, also when the reply ends after the result was given.
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.count(), 1);
        return finished.takeFirst().at(0).value<UpdateResult>();
    }

    // The request the update host got carries exactly the headers the check promises.
    static void expectHonestRequest(const RecordedRequest& request, const QByteArray& path)
    {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, path);
        EXPECT_EQ(request.header("user-agent"), window_support::updateUserAgent(UpdateProduct::Quorstel));
        EXPECT_EQ(request.header("accept"), "application/octet-stream");
        EXPECT_EQ(request.header("authorization"), "token " + kSentinelToken);
    }

    static std::set<QByteArray> pathsAsked(const HttpsTestServer& server)
    {
        std::set<QByteArray> paths;
        for (const RecordedRequest& request : server.requests())
            paths.insert(request.path);
        return paths;
    }

    qint64 elapsedMs = 0;
};

const QByteArray kQuorstelPath = "/downloads/NIST/Quorstel_version.xml";

TEST_F(UpdateServerTest, AnswersOfTheUpdateServer)
{
    // A valid document just at the 64 KiB cap, and one byte over it.
    QByteArray atCap = https_test::versionDocument("5.4");
    atCap.insert(atCap.indexOf("<Quorstel>"), "<!--" + QByteArray(65536 - atCap.size() - 7, 'x') + "-->");
    ASSERT_EQ(atCap.size(), 65536);
    QByteArray overCap = atCap;
    overCap.insert(overCap.indexOf("-->"), "x");

    struct Case {
        const char* name;
        TestResponse response;
        Outcome outcome;
        const char* shownVersion;
    };
    for (const Case& c : {
             Case{"newer", {200, https_test::versionDocument("5.4"), {}, false}, Outcome::NewerAvailable, "5.4"},
             Case{"newer by number, not by text", {200, https_test::versionDocument("5.10"), {}, false},
                  Outcome::NewerAvailable, "5.10"},
             Case{"no dot: shown with one", {200, https_test::versionDocument("6"), {}, false},
                  Outcome::NewerAvailable, "6."},
             Case{"a line break inside the element", {200, https_test::versionDocument("5.4\n"), {}, false},
                  Outcome::NewerAvailable, "5.4"},
             Case{"equal", {200, https_test::versionDocument("5.3.0"), {}, false}, Outcome::UpToDate, "5.3.0"},
             Case{"older", {200, https_test::versionDocument("5.2"), {}, false}, Outcome::UpToDate, "5.2"},
             Case{"body of exactly 64 KiB", {200, atCap, {}, false}, Outcome::NewerAvailable, "5.4"},
             Case{"a release with a suffix", {200, https_test::versionDocument("5.4-rc1"), {}, false},
                  Outcome::NewerAvailable, "5.4-rc1"},
             Case{"no digit at all: no version", {200, https_test::versionDocument("abc"), {}, false},
                  Outcome::Failed, ""},
             Case{"a 60,000-digit version", {200, https_test::versionDocument(QByteArray(60000, '7')), {}, false},
                  Outcome::Failed, ""},
             Case{"no version element", {200, "<Quorstel><release>5.4</release></Quorstel>", {}, false},
                  Outcome::Failed, ""},
             Case{"not XML", {200, "Quorstel 5.4", {}, false}, Outcome::Failed, ""},
             Case{"status 404 with a good document", {404, https_test::versionDocument("5.4"), {}, false},
                  Outcome::Failed, ""},
             Case{"status 203", {203, https_test::versionDocument("5.4"), {}, false}, Outcome::Failed, ""},
             Case{"body over 64 KiB", {200, overCap, {}, false}, Outcome::Failed, ""},
         }) {
        SCOPED_TRACE(c.name);
        auto server = serve([&c](const RecordedRequest&) { return c.response; });
        const UpdateResult result = fetch(settingsFor(*server));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.publishedVersion, c.outcome == Outcome::Failed ? QString() : QString::fromLatin1(c.shownVersion));
        ASSERT_EQ(server->requests().size(), 1u);
        expectHonestRequest(server->requests()[0], kQuorstelPath);
    }
}

TEST_F(UpdateServerTest, GlimmersetAsksForItsOwnDocument)
{
    auto server = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.3"), {}, false}; });
    EXPECT_EQ(fetch(settingsFor(*server), UpdateProduct::Glimmerset).outcome, Outcome::UpToDate);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].path, "/downloads/WSQ/Glimmerset_version.xml");
    EXPECT_EQ(server->requests()[0].header("user-agent"), window_support::updateUserAgent(UpdateProduct::Glimmerset));
}

TEST_F(UpdateServerTest, NoTokenNoAuthorizationHeader)
{
    auto server = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.3"), {}, false}; });
    window_support::UpdateServerSettings settings = settingsFor(*server);
    settings.token.clear();
    EXPECT_EQ(fetch(settings).outcome, Outcome::UpToDate);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_FALSE(server->requests()[0].hasHeader("authorization"));
}

// Servers the check refuses before it sends anything.
struct RefusedPeer {
    const char* name;
    const https_test::CertificateAndKey* identity;
    https_test::ServerTls tls;
    // Refused by the check's own stricter rules: a client without them, trusting the test CA and
    // checking the host as the TLS library does, completes the handshake.
    bool laxerClientAccepts = false;
    bool noCommonSuite = false;  // the handshake itself fails: the check never offers the suite
};

std::vector<RefusedPeer> refusedPeers()
{
    const auto& made = https_test::certificates();
    using https_test::ServerTls;
    return {
        {"self-signed, unknown to the trust store", &made.selfSigned, ServerTls::Modern},
        {"signed by the trusted CA for another host name", &made.otherHost, ServerTls::Modern},
        {"only TLS 1.1 offered", &made.localHost, ServerTls::Tls11Only, true, true},
        {"signed by the trusted CA, the host named in the common name alone", &made.commonNameOnly,
         ServerTls::Modern, true},
        {"only a TLS 1.2 suite with RSA key exchange", &made.localHostRsa, ServerTls::Tls12PlainRsa, true, true},
        {"only a TLS 1.2 suite without AEAD", &made.localHost, ServerTls::Tls12EcdheCbc, true, true},
    };
}

TEST_F(UpdateServerTest, PeersThatDoNotVerifyEndTheCheckBeforeAnyRequest)
{
    for (const RefusedPeer& c : refusedPeers()) {
        SCOPED_TRACE(c.name);
        auto server = serveAs(*c.identity, [](const RecordedRequest&) {
            return TestResponse{200, https_test::versionDocument("5.4"), {}, false};
        }, c.tls);
        EXPECT_EQ(fetch(settingsFor(*server)).outcome, Outcome::Failed);
        EXPECT_TRUE(server->requests().empty());
        EXPECT_TRUE(server->everythingReceived().isEmpty());
        if (c.noCommonSuite) {
            EXPECT_EQ(server->handshakesCompleted(), 0);
        }
    }
}

TEST_F(UpdateServerTest, ACallerCannotLoosenTheTlsFloor)
{
    auto server = serveAs(https_test::certificates().localHost, [](const RecordedRequest&) {
        return TestResponse{200, https_test::versionDocument("5.4"), {}, false};
    }, https_test::ServerTls::Tls11Only);
    window_support::UpdateServerSettings settings = settingsFor(*server);
    settings.tls.setProtocol(QSsl::AnyProtocol);
    settings.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    settings.tls.setBackendConfigurationOption("MinProtocol", QStringLiteral("TLSv1.1"));
    settings.tls.setBackendConfigurationOption("CipherString", QStringLiteral("DEFAULT:@SECLEVEL=0"));
    EXPECT_EQ(fetch(settings).outcome, Outcome::Failed);
    EXPECT_TRUE(server->requests().empty());

    auto rogue = serveAs(https_test::certificates().selfSigned, [](const RecordedRequest&) {
        return TestResponse{200, https_test::versionDocument("5.4"), {}, false};
    });
    settings = settingsFor(*rogue);
    settings.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    EXPECT_EQ(fetch(settings).outcome, Outcome::Failed);
    EXPECT_TRUE(rogue->requests().empty());
}

// The refusals by the check's own rules prove something only if those servers really finish a
// handshake with a client that accepts what they offer, and the common-name certificate satisfies
// the TLS library's own host check.
TEST_F(UpdateServerTest, TheRefusedServersDoSpeakToALaxerClient)
{
    for (const RefusedPeer& c : refusedPeers()) {
        if (!c.laxerClientAccepts)
            continue;
        SCOPED_TRACE(c.name);
        auto server = serveAs(*c.identity, {}, c.tls);
        QSslSocket client;
        QSslConfiguration configuration = https_test::trustingTestCaOnly();
        https_test::restrictServerTls(configuration, c.tls);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        client.setSslConfiguration(configuration);
        QSignalSpy encrypted(&client, &QSslSocket::encrypted);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->serverPort());
        EXPECT_TRUE(encrypted.wait(10000)) << client.errorString().toStdString();
        EXPECT_TRUE(client.sslHandshakeErrors().isEmpty());
    }
}

// TLS 1.2 itself is still spoken, with a forward-secret AEAD suite.
TEST_F(UpdateServerTest, Tls12WithAnEphemeralKeyAndAeadIsAccepted)
{
    auto server = serveAs(https_test::certificates().localHost, [](const RecordedRequest&) {
        return TestResponse{200, https_test::versionDocument("5.4"), {}, false};
    }, https_test::ServerTls::Tls12EcdheGcm);
    EXPECT_EQ(fetch(settingsFor(*server)).outcome, Outcome::NewerAvailable);
    ASSERT_EQ(server->requests().size(), 1u);
    expectHonestRequest(server->requests()[0], kQuorstelPath);
}

TEST_F(UpdateServerTest, RedirectsStayWithinTheOrigin)
{
    // Within the origin, up to five hops: followed, and the token goes along to the same host.
    for (const int hops : {1, 5}) {
        SCOPED_TRACE(hops);
        auto server = serve([hops](const RecordedRequest& request) {
            const int hop = request.path.startsWith("/hop") ? request.path.mid(4).toInt() : 0;
            if (hop == hops)
                return TestResponse{200, https_test::versionDocument("5.4"), {}, false};
            return TestResponse{302, {}, "/hop" + QByteArray::number(hop + 1), false};
        });
        EXPECT_EQ(fetch(settingsFor(*server)).outcome, Outcome::NewerAvailable);
        EXPECT_EQ(server->requests().size(), static_cast<std::size_t>(hops + 1));
        EXPECT_EQ(pathsAsked(*server).size(), static_cast<std::size_t>(hops + 1));
        for (const RecordedRequest& request : server->requests())
            EXPECT_EQ(request.header("authorization"), "token " + kSentinelToken);
    }

    // A sixth hop is one too many.
    auto endless = serve([](const RecordedRequest& request) {
        const int hop = request.path.startsWith("/hop") ? request.path.mid(4).toInt() : 0;
        return TestResponse{hop == 6 ? 200 : 302, hop == 6 ? https_test::versionDocument("5.4") : QByteArray(),
                            "/hop" + QByteArray::number(hop + 1), false};
    });
    EXPECT_EQ(fetch(settingsFor(*endless)).outcome, Outcome::Failed);
    EXPECT_EQ(pathsAsked(*endless).size(), 6u);
    EXPECT_FALSE(pathsAsked(*endless).count("/hop6"));
}

TEST_F(UpdateServerTest, RedirectsToAnotherOriginAreRefusedAndGetNoToken)
{
    // The other origins trust the same CA and would answer well: only the policy stops the check.
    auto elsewhere = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    const QByteArray elsewherePort = QByteArray::number(elsewhere->serverPort());
    for (const QByteArray& target : {
             "https://127.0.0.1:" + elsewherePort + kQuorstelPath,  // another port
             "https://localhost:" + elsewherePort + kQuorstelPath,  // another host name
             "http://127.0.0.1:" + elsewherePort + kQuorstelPath,   // plain http
         }) {
        SCOPED_TRACE(target.toStdString());
        auto server = serve([&target](const RecordedRequest&) { return TestResponse{302, {}, target, false}; });
        EXPECT_EQ(fetch(settingsFor(*server)).outcome, Outcome::Failed);
        ASSERT_EQ(server->requests().size(), 1u);
        expectHonestRequest(server->requests()[0], kQuorstelPath);
    }
    for (const RecordedRequest& request : elsewhere->requests())
        EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_FALSE(elsewhere->everythingReceived().contains(kSentinelToken));
}

TEST_F(UpdateServerTest, NonHttpsServerIsNeverAsked)
{
    auto server = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    window_support::UpdateServerSettings settings = settingsFor(*server);
    settings.updateServer = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort()));
    EXPECT_EQ(fetch(settings).outcome, Outcome::Failed);
    EXPECT_EQ(server->handshakesCompleted(), 0);
    EXPECT_TRUE(server->everythingReceived().isEmpty());
}

TEST_F(UpdateServerTest, AStallingServerEndsInTheTimeLimits)
{
    auto server = serve([](const RecordedRequest&) { return TestResponse{200, {}, {}, true}; });
    struct Case {
        const char* name;
        int transferMs;
        int overallMs;
    };
    for (const Case& c : {
             Case{"transfer time-out", 300, 20000},
             Case{"overall limit", 20000, 400},
         }) {
        SCOPED_TRACE(c.name);
        window_support::UpdateServerSettings settings = settingsFor(*server);
        settings.transferTimeoutMs = c.transferMs;
        settings.overallTimeoutMs = c.overallMs;
        EXPECT_EQ(fetch(settings).outcome, Outcome::Failed);
        const int limit = std::min(c.transferMs, c.overallMs);
        EXPECT_GE(elapsedMs, limit - 50);
        EXPECT_LT(elapsedMs, 10000);  // far below the other limit
    }
}

TEST_F(UpdateServerTest, NoServerListening)
{
    quint16 closedPort = 0;
    {
        auto gone = serve({});
        closedPort = gone->serverPort();
    }
    window_support::UpdateServerSettings settings;
    settings.updateServer = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
    settings.tls = https_test::trustingTestCaOnly();
    EXPECT_EQ(fetch(settings).outcome, Outcome::Failed);
}

// The process's peak resident memory in KiB since the last reset; nothing where the system
// cannot reset it.
std::optional<qint64> peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return std::nullopt;
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

TEST_F(UpdateServerTest, TheHeadIsCappedAt64KiBInAll)
{
    const QByteArray document = https_test::versionDocument("5.4");
    // A head of exactly `size` bytes, blank line included, then the document until the close.
    auto headOf = [&document](qsizetype size) {
        const QByteArray start = "HTTP/1.1 200 OK\r\nX-Filler: ";
        return start + QByteArray(size - start.size() - 4, 'h') + "\r\n\r\n" + document;
    };
    QByteArray manyFields = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; manyFields.size() <= 70000; ++i)
        manyFields += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(24, 'f') + "\r\n";
    struct Case {
        const char* name;
        TestResponse response;
        Outcome outcome;
    };
    for (const Case& c : {
             Case{"a head of 64 KiB", {.raw = headOf(65536)}, Outcome::NewerAvailable},
             Case{"a head one byte longer", {.raw = headOf(65537)}, Outcome::Failed},
             Case{"short fields over 64 KiB in all", {.raw = manyFields + "\r\n" + document}, Outcome::Failed},
             Case{"a header line of 1 MB",
                  {.raw = "HTTP/1.1 200 OK\r\nX-Filler: ", .fill = QByteArray(16384, 'h'), .fillBytes = 1 << 20,
                   .rawEnd = "\r\n\r\n" + document},
                  Outcome::Failed},
         }) {
        SCOPED_TRACE(c.name);
        auto server = serve([&c](const RecordedRequest&) { return c.response; });
        EXPECT_EQ(fetch(settingsFor(*server)).outcome, c.outcome);
        EXPECT_EQ(server->requests().size(), 1u);
        EXPECT_LT(elapsedMs, 3000);
    }

    // A header line without end: the check stops reading at the cap and hangs up, so the server
    // gets rid of little more than what the sockets on the way hold, and the memory stays put.
    const bool peakReset = resetPeakResident();
    const std::optional<qint64> before = peakResidentKiB();
    auto endless = serve([](const RecordedRequest&) {
        return TestResponse{.raw = "HTTP/1.1 200 OK\r\nX-Filler: ", .fill = QByteArray(16384, 'h'),
                            .fillBytes = qint64(1) << 40};
    });
    EXPECT_EQ(fetch(settingsFor(*endless)).outcome, Outcome::Failed);
    EXPECT_LT(elapsedMs, 3000);
    EXPECT_LT(endless->bytesSent(), 32 << 20);
    const std::optional<qint64> after = peakResidentKiB();
    if (peakReset && before && after) {
        EXPECT_LT(*after - *before, 32 * 1024) << "peak resident memory grew by " << (*after - *before) << " KiB";
    }
}

TEST_F(UpdateServerTest, TheRequestIsSentAtMostTwice)
{
    // A server that hangs up without a word each time gets the request twice; one that answers
    // the second time is heard; one that says anything at all before it hangs up gets it once.
    int hangUps = 0;
    auto server = serve([&hangUps](const RecordedRequest&) {
        if (hangUps > 0) {
            --hangUps;
            return TestResponse{.hangUp = true};
        }
        return TestResponse{200, https_test::versionDocument("5.4"), {}, false};
    });
    struct Case {
        int hangUps;
        Outcome outcome;
        std::size_t requests;
    };
    for (const Case& c : {Case{1000, Outcome::Failed, 2}, Case{1, Outcome::NewerAvailable, 2}, Case{0, Outcome::NewerAvailable, 1}}) {
        SCOPED_TRACE(c.hangUps);
        hangUps = c.hangUps;
        const std::size_t before = server->requests().size();
        EXPECT_EQ(fetch(settingsFor(*server)).outcome, c.outcome);
        EXPECT_EQ(server->requests().size() - before, c.requests);
        for (std::size_t i = before; i < server->requests().size(); ++i)
            expectHonestRequest(server->requests()[i], kQuorstelPath);
    }

    auto halfAnswer = serve([](const RecordedRequest&) {
        return TestResponse{.raw = "HTTP/1.1 200 OK\r\nContent-Le", .rawEnd = "ngth"};
    });
    EXPECT_EQ(fetch(settingsFor(*halfAnswer)).outcome, Outcome::Failed);
    EXPECT_EQ(halfAnswer->requests().size(), 1u);
}

// A server may end TLS with close_notify and leave TCP open (TLS 1.3 allows it: close_notify
// closes only the sender's side). That is the end of the answer, not a stall: judged at once,
// and a hang-up of that kind before any answer gets its one second try.
TEST_F(UpdateServerTest, TheEndOfTlsWithTcpLeftOpenEndsTheAnswer)
{
    const QByteArray document = https_test::versionDocument("5.4");
    // More than the socket keeps decrypted at a time: the close comes after the reads drained it.
    const QByteArray longDocument = "<!--" + QByteArray(60000, 'x') + "-->" + document.mid(document.indexOf("<Quorstel>"));
    int hangUps = 0;
    TestResponse answer;
    auto handler = [&](const RecordedRequest&) {
        if (hangUps > 0) {
            --hangUps;
            return TestResponse{.hangUp = true};
        }
        return answer;
    };
    struct Case {
        const char* name;
        TestResponse answer;
        int hangUps;
        Outcome outcome;
        std::size_t requests;
    };
    const Case cases[] = {
        {"a body ended by the close", {.raw = "HTTP/1.0 200 OK\r\n\r\n" + document}, 0, Outcome::NewerAvailable, 1},
        {"a 60 KB body ended by the close", {.raw = "HTTP/1.0 200 OK\r\n\r\n" + longDocument}, 0,
         Outcome::NewerAvailable, 1},
        {"a body shorter than its length",
         {.raw = "HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n" + document}, 0, Outcome::Failed, 1},
        {"a head without its end", {.raw = "HTTP/1.0 200 OK\r\n"}, 0, Outcome::Failed, 1},
        {"one hang-up, then an answer", {.raw = "HTTP/1.0 200 OK\r\n\r\n" + document}, 1,
         Outcome::NewerAvailable, 2},
        {"hang-ups only", {}, 1000, Outcome::Failed, 2},
    };
    for (const https_test::ServerTls tls : {https_test::ServerTls::Modern, https_test::ServerTls::Tls12EcdheGcm}) {
        SCOPED_TRACE(tls == https_test::ServerTls::Modern ? "TLS 1.3" : "TLS 1.2");
        auto server = serveAs(https_test::certificates().localHost, handler, tls);
        https_test::HalfClosingRelay relay(server->serverPort());
        ASSERT_TRUE(relay.start());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            answer = c.answer;
            hangUps = c.hangUps;
            const std::size_t before = server->requests().size();
            const int heldBefore = relay.heldOpen();
            window_support::UpdateServerSettings settings = settingsFor(*server);
            settings.updateServer = QUrl(relay.origin());
            EXPECT_EQ(fetch(settings).outcome, c.outcome);
            EXPECT_LT(elapsedMs, 2000);  // well inside the 5-second idle limit
            EXPECT_EQ(server->requests().size() - before, c.requests);
            EXPECT_EQ(relay.heldOpen() - heldBefore, static_cast<int>(c.requests));
        }
    }
}

// The token and the host from the user's settings folder: a host other than the built-in one
// (the "publisher" server here) is asked only when nobody else could have named it.
TEST_F(UpdateServerTest, TheTokenGoesOnlyToAHostNamedInAFileNobodyElseCouldWrite)
{
    const auto answer = [](const RecordedRequest&) {
        return TestResponse{200, https_test::versionDocument("5.4"), {}, false};
    };
    auto publisher = serve(answer);
    auto named = serve(answer);
    struct Case {
        const char* name;
        Weakness weakness;
        bool namedAsked;  // else nobody: the host the user named is not asked, nor one they did not
    };
    for (const Case& c : {
             Case{"the user's own folder and file", Weakness::None, true},
             Case{"a settings file the group may write", Weakness::GroupWritableFile, false},
             Case{"a settings folder the group may write", Weakness::GroupWritableFolder, false},
             Case{"a settings file linked from elsewhere", Weakness::LinkedFile, false},
         }) {
        SCOPED_TRACE(c.name);
        const std::size_t namedBefore = named->requests().size();
        SettingsFolder settings(named->origin(), kSentinelToken);
        ASSERT_TRUE(weaken(settings, c.weakness));
        window_support::UpdateServerSettings read =
            window_support::updateServerSettingsIn(settings.folder, QUrl(publisher->origin()));
        read.tls = https_test::trustingTestCaOnly();
        EXPECT_EQ(fetch(read).outcome, c.namedAsked ? Outcome::NewerAvailable : Outcome::Failed);
        ASSERT_EQ(named->requests().size(), namedBefore + (c.namedAsked ? 1 : 0));
        if (c.namedAsked) {
            EXPECT_EQ(named->requests().back().header("authorization"), "token " + kSentinelToken);
        }
    }
    EXPECT_EQ(publisher->handshakesCompleted(), 0);
    EXPECT_TRUE(publisher->everythingReceived().isEmpty());
    EXPECT_EQ(named->requests().size(), 1u);
}

// --- the check with its dialogs, and the sentinel token ----------------------------------------

// Everything the program prints while alive: stdout and stderr (at the descriptor level, so C and
// Qt output alike) and the Qt message handler.
class CapturedOutput {
public:
    CapturedOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), 1);
        ::dup2(::fileno(file_), 2);
        messages().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            messages() += text.toUtf8() + '\n';
        });
        qDebug() << "capture started";  // shows the handler is in place
    }
    ~CapturedOutput() { stop(); }

    // What was printed; ends the capture.
    QByteArray stop()
    {
        if (file_) {
            qInstallMessageHandler(previous_);
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(savedOut_, 1);
            ::dup2(savedErr_, 2);
            ::close(savedOut_);
            ::close(savedErr_);
            std::rewind(file_);
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
                printed_.append(buffer, static_cast<qsizetype>(n));
            std::fclose(file_);
            file_ = nullptr;
        }
        return printed_ + messages();
    }

private:
    static QByteArray& messages()
    {
        static QByteArray text;
        return text;
    }

    std::FILE* file_ = nullptr;
    int savedOut_ = -1;
    int savedErr_ = -1;
    QtMessageHandler previous_ = nullptr;
    QByteArray printed_;
};

class UpdateCheckTest : public UpdateServerTest {
public:
    struct Seen {
        std::vector<window_support::MessageRequest> messages;
        std::vector<QUrl> opened;
        bool itemDisabledWhileRunning = false;
        bool waitCursorWhileRunning = false;
    };

    enum class Window { Open, ClosedWhileChecking };

    // One check from the Help item of `window`, every box answered by `answer`.
    Seen check(window_support::UpdateServerSettings settings, QMessageBox::StandardButton answer = QMessageBox::Ok,
               Window fate = Window::Open)
    {
        Seen seen;
        window_fakes::ScriptedMessages messages;
        messages.answers = {answer, answer};
        QWidget window;
        if (fate == Window::ClosedWhileChecking)
            window.show();
        QAction item(QStringLiteral("Check for updates"), &window);
        auto* running = new window_support::UpdateCheck(UpdateProduct::Quorstel, &window, &item, messages,
                                                        std::move(settings), [&seen](const QUrl& url) {
                                                            seen.opened.push_back(url);
                                                            return true;
                                                        });
        QSignalSpy done(running, &window_support::UpdateCheck::done);
        running->start();
        seen.itemDisabledWhileRunning = !item.isEnabled();
        seen.waitCursorWhileRunning = QApplication::overrideCursor() &&
                                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        EXPECT_TRUE(messages.shown.empty());  // nothing is told before the answer comes
        if (fate == Window::ClosedWhileChecking)
            window.close();
        EXPECT_TRUE(done.wait(30000));
        EXPECT_TRUE(item.isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        for (window_support::MessageRequest request : messages.shown) {
            EXPECT_EQ(request.parent, &window);
            request.parent = nullptr;
            seen.messages.push_back(request);
        }
        delete running;
        return seen;
    }
};

TEST_F(UpdateCheckTest, OutcomesAsTheUserSeesThem)
{
    QByteArray version;
    auto server = serve([&version](const RecordedRequest&) {
        return TestResponse{200, https_test::versionDocument(version), {}, false};
    });
    using Placement = window_support::MessageRequest::Placement;

    version = "5.4";
    Seen seen = check(settingsFor(*server), QMessageBox::Ok);
    EXPECT_TRUE(seen.itemDisabledWhileRunning);
    EXPECT_TRUE(seen.waitCursorWhileRunning);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].text,
              QStringLiteral("Newer version 5.4 is available for download\r\nPress OK to download the installer"));
    EXPECT_EQ(seen.messages[0].placement, Placement::Centred);
    EXPECT_EQ(seen.messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(seen.messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(seen.opened, std::vector<QUrl>{QUrl(QStringLiteral("https://shop.example/index.php?page=download_quorstel"))});

    seen = check(settingsFor(*server), QMessageBox::Cancel);
    EXPECT_TRUE(seen.opened.empty());

    version = "6";
    seen = check(settingsFor(*server), QMessageBox::Cancel);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_TRUE(seen.messages[0].text.startsWith(QStringLiteral("Newer version 6. is available for download\r\n")));

    version = "5.3";
    seen = check(settingsFor(*server));
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].text, QStringLiteral("You have the latest version of \"Quorstel\"."));
    EXPECT_EQ(seen.messages[0].placement, Placement::Centred);
    EXPECT_EQ(seen.messages[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(seen.opened.empty());

    version = "5.4-beta";
    seen = check(settingsFor(*server), QMessageBox::Cancel);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_TRUE(seen.messages[0].text.startsWith(QStringLiteral("Newer version 5.4-beta is available for download\r\n")));

    for (const QByteArray& noVersion : {QByteArray("abc"), QByteArray(60000, '9')}) {
        version = noVersion;
        seen = check(settingsFor(*server));
        ASSERT_EQ(seen.messages.size(), 1u);
        EXPECT_EQ(seen.messages[0].text, window_support::updateErrorText());
        EXPECT_EQ(seen.messages[0].caption, QStringLiteral("Quorstel"));
        EXPECT_EQ(seen.messages[0].placement, Placement::Application);
        EXPECT_TRUE(seen.opened.empty());
    }
}

// The viewer window is hidden when the user closes it; a check still running ends without a box
// and without opening any page.
TEST_F(UpdateCheckTest, AWindowClosedWhileCheckingGetsNoBox)
{
    auto server = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    Seen seen = check(settingsFor(*server), QMessageBox::Ok, Window::ClosedWhileChecking);
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_TRUE(seen.opened.empty());

    auto broken = serve([](const RecordedRequest&) { return TestResponse{404, {}, {}, false}; });
    seen = check(settingsFor(*broken), QMessageBox::Ok, Window::ClosedWhileChecking);
    EXPECT_TRUE(seen.messages.empty());
}

// A token file that is a link to another of the user's private files: nothing of that file is
// sent, the check runs without a token, and the user is told once why.
TEST_F(UpdateCheckTest, ASymlinkedTokenFileIsIgnoredAndToldOnce)
{
    auto server = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.3"), {}, false}; });
    SettingsFolder settings(server->origin());
    const QString secretFile = QString::fromStdString(settings.temp.path().string()) + QStringLiteral("/id_private");
    writeFileWithMode(secretFile, kSentinelToken + '\n', 0600);
    ASSERT_TRUE(QFile::link(secretFile, settings.folder + QStringLiteral("update_token")));
    auto userSettings = [&] {
        window_support::UpdateServerSettings read =
            window_support::updateServerSettingsIn(settings.folder, QUrl(QStringLiteral("https://publisher.invalid")));
        read.tls = https_test::trustingTestCaOnly();
        return read;
    };

    const Seen first = check(userSettings());
    ASSERT_EQ(first.messages.size(), 2u);
    EXPECT_EQ(first.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(first.messages[0].caption, QStringLiteral("Quorstel"));
    EXPECT_EQ(first.messages[0].text, QStringLiteral("The update token file \"") + settings.folder +
                                          QStringLiteral("update_token\" is ignored: it is a symbolic link."));
    EXPECT_EQ(first.messages[1].text, QStringLiteral("You have the latest version of \"Quorstel\"."));
    const Seen second = check(userSettings());
    ASSERT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(second.messages[0].text, QStringLiteral("You have the latest version of \"Quorstel\"."));

    ASSERT_EQ(server->requests().size(), 2u);
    for (const RecordedRequest& request : server->requests())
        EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_FALSE(server->everythingReceived().contains(kSentinelToken));
}

// What the browser is asked to open on OK: a download host from the settings only when nobody
// else could have named it there, else the publisher's page.
TEST_F(UpdateCheckTest, TheBrowserOpensANamedDownloadHostOnlyFromAFileNobodyElseCouldWrite)
{
    auto publisher = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    struct Case {
        const char* name;
        Weakness weakness;
        QUrl opened;
    };
    for (const Case& c : {
             Case{"the user's own folder and file", Weakness::None,
                  QUrl(kNamedDownloadServer + QStringLiteral("index.php?page=download_quorstel"))},
             Case{"a settings folder the group may write, nothing named", Weakness::GroupWritableFolder,
                  kPublisherSite.resolved(QUrl(QStringLiteral("index.php?page=download_quorstel")))},
             Case{"a settings file linked from elsewhere, nothing named", Weakness::LinkedFile,
                  kPublisherSite.resolved(QUrl(QStringLiteral("index.php?page=download_quorstel")))},
         }) {
        SCOPED_TRACE(c.name);
        SettingsFolder settings(publisher->origin(), {}, kNamedDownloadServer);
        if (c.weakness != Weakness::None)
            writeFileWithMode(settings.ini, "[View]\nactive_page=1\n", 0644);
        ASSERT_TRUE(weaken(settings, c.weakness));
        window_support::UpdateServerSettings read =
            window_support::updateServerSettingsIn(settings.folder, QUrl(publisher->origin()));
        read.tls = https_test::trustingTestCaOnly();
        const Seen seen = check(read, QMessageBox::Ok);
        ASSERT_EQ(seen.messages.size(), 1u);
        EXPECT_TRUE(seen.messages[0].text.startsWith(QStringLiteral("Newer version 5.4 ")));
        EXPECT_EQ(seen.opened, std::vector<QUrl>{c.opened});
    }
}

// With the settings folder and token file as the README asks, a "Quorstel.ini" that any editor
// under umask 002 writes (0664), or one a dotfile manager links in, names the user's own server:
// no host at all is asked, and the user is told once per run which file was ignored and why.
TEST_F(UpdateCheckTest, ARefusedSettingsFileNamingAServerStopsTheCheckAndIsToldOnce)
{
    auto publisher = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    auto named = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    struct Case {
        Weakness weakness;
        const char* why;
    };
    for (const Case& c : {Case{Weakness::GroupWritableFile, "others may change it (it must be writable by you alone)"},
                          Case{Weakness::LinkedFile, "it is a symbolic link"}}) {
        SCOPED_TRACE(c.why);
        SettingsFolder settings(named->origin(), kSentinelToken, kNamedDownloadServer);
        ASSERT_TRUE(weaken(settings, c.weakness));
        auto userSettings = [&] {
            window_support::UpdateServerSettings read =
                window_support::updateServerSettingsIn(settings.folder, QUrl(publisher->origin()));
            read.tls = https_test::trustingTestCaOnly();
            return read;
        };
        const QString told = QStringLiteral("The settings file \"") + settings.ini +
                             QStringLiteral("\" names an update or download server but is ignored: ") +
                             QString::fromLatin1(c.why) + u'.';
        const Seen first = check(userSettings(), QMessageBox::Ok);
        ASSERT_EQ(first.messages.size(), 2u);
        EXPECT_EQ(first.messages[0].text, told);
        EXPECT_EQ(first.messages[0].caption, QStringLiteral("Quorstel"));
        EXPECT_EQ(first.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(first.messages[1].text, window_support::updateErrorText());
        EXPECT_TRUE(first.opened.empty());
        const Seen second = check(userSettings(), QMessageBox::Ok);
        ASSERT_EQ(second.messages.size(), 1u);
        EXPECT_EQ(second.messages[0].text, window_support::updateErrorText());
    }
    for (const HttpsTestServer* server : {publisher.get(), named.get()}) {
        EXPECT_EQ(server->handshakesCompleted(), 0);
        EXPECT_TRUE(server->everythingReceived().isEmpty());
    }
}

// OK on the offer with a download server that is no https address (in a settings file that is
// accepted) says so, naming the value as the file writes it, instead of doing nothing.
TEST_F(UpdateCheckTest, ADownloadServerThatIsNotHttpsIsToldOnOk)
{
    auto server = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    struct Case {
        const char* written;
        const char* told;
    };
    for (const Case& c : {
             Case{"http://shop.example/", "is not an https address"},
             Case{"shop.example", "is not an https address"},
             Case{"ftp://shop.example", "is not an https address"},
             Case{"https://shop example/", "is not a valid address"},
             Case{"https://", "is not a valid address"},
             Case{"", "is empty"},
         }) {
        SCOPED_TRACE(c.written);
        SettingsFolder settings(server->origin());
        writeFileWithMode(settings.ini,
                          "[Update]\nUpdateServer=" + server->origin().toLatin1() + "\nDownloadServer=" + c.written + "\n",
                          0644);
        window_support::UpdateServerSettings read =
            window_support::updateServerSettingsIn(settings.folder, QUrl(QStringLiteral("https://publisher.invalid")));
        read.tls = https_test::trustingTestCaOnly();
        ASSERT_TRUE(read.settingsNotice.isEmpty()) << read.settingsNotice.toStdString();

        Seen seen = check(read, QMessageBox::Ok);
        ASSERT_EQ(seen.messages.size(), 2u);
        EXPECT_TRUE(seen.messages[0].text.startsWith(QStringLiteral("Newer version 5.4 ")));
        EXPECT_EQ(seen.messages[1].text, QStringLiteral("The download page cannot be opened: DownloadServer \"") +
                                             QString::fromLatin1(c.written) + QStringLiteral("\" in Quorstel.ini ") +
                                             QString::fromLatin1(c.told) + u'.');
        EXPECT_EQ(seen.messages[1].caption, QStringLiteral("Quorstel"));
        EXPECT_FALSE(seen.messages[1].text.contains(u'\n'));
        EXPECT_TRUE(seen.opened.empty());

        seen = check(read, QMessageBox::Cancel);
        EXPECT_EQ(seen.messages.size(), 1u);
        EXPECT_TRUE(seen.opened.empty());
    }
}

// An accepted settings file whose update server cannot be asked: before the error, once, which
// value is refused and why; no server is asked, nor the built-in one.
TEST_F(UpdateCheckTest, AnUpdateServerThatIsNotHttpsIsToldBeforeTheError)
{
    auto publisher = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    struct Case {
        const char* written;
        const char* told;
    };
    for (const Case& c : {
             Case{"", "is empty"},
             Case{"http://updates.example", "is not an https address"},
             Case{"updates.example", "is not an https address"},
             Case{"https://updates example", "is not a valid address"},
         }) {
        SCOPED_TRACE(c.written);
        SettingsFolder settings(QString::fromLatin1(c.written));
        window_support::UpdateServerSettings read = window_support::updateServerSettingsIn(settings.folder, QUrl(publisher->origin()));
        read.tls = https_test::trustingTestCaOnly();
        const QString notice = QStringLiteral("No update check is made: UpdateServer \"") + QString::fromLatin1(c.written) +
                               QStringLiteral("\" in \"") + settings.ini + QStringLiteral("\" ") +
                               QString::fromLatin1(c.told) + u'.';
        EXPECT_EQ(read.settingsNotice, notice);

        const Seen first = check(read);
        ASSERT_EQ(first.messages.size(), 2u);
        EXPECT_EQ(first.messages[0].text, notice);
        EXPECT_EQ(first.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(first.messages[1].text, window_support::updateErrorText());
        const Seen second = check(read);
        ASSERT_EQ(second.messages.size(), 1u);
        EXPECT_EQ(second.messages[0].text, window_support::updateErrorText());
    }
    EXPECT_EQ(publisher->handshakesCompleted(), 0);
}

TEST_F(UpdateCheckTest, SentinelTokenReachesTheUpdateHostAndNothingElse)
{
    test_support::ScopedConfigHome home;
    const QString folder = QString::fromStdString(home.path().string()) + QStringLiteral("/Marlivox/Quorstel/");
    ASSERT_TRUE(QDir().mkpath(folder));

    QByteArray version = "5.4";
    QByteArray redirectTo;
    auto elsewhere = serve([](const RecordedRequest&) { return TestResponse{200, https_test::versionDocument("5.4"), {}, false}; });
    auto server = serve([&](const RecordedRequest&) {
        if (!redirectTo.isEmpty())
            return TestResponse{302, {}, redirectTo, false};
        return TestResponse{200, https_test::versionDocument(version), {}, false};
    });

    // The token as the user keeps it: its own file, 0600. The URLs in "Quorstel.ini".
    QFile tokenFile(window_support::updateTokenPath());
    ASSERT_TRUE(tokenFile.open(QIODevice::WriteOnly));
    tokenFile.write(kSentinelToken + '\n');
    tokenFile.close();
    ASSERT_TRUE(tokenFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QFile ini(folder + QStringLiteral("Quorstel.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Update]\nUpdateServer=" + server->origin().toLatin1() + "\nDownloadServer=https://shop.example\n");
    ini.close();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ini.fileName()).constData(), 0600), 0);

    CapturedOutput output;
    std::vector<Seen> all;
    auto userSettings = [] {
        window_support::UpdateServerSettings settings = window_support::userUpdateServerSettings();
        settings.tls = https_test::trustingTestCaOnly();
        return settings;
    };
    EXPECT_EQ(userSettings().token, kSentinelToken);
    all.push_back(check(userSettings(), QMessageBox::Ok));  // newer, download page opened
    version = "5.3";
    all.push_back(check(userSettings()));  // up to date
    version = "not a version";
    all.push_back(check(userSettings()));  // error
    redirectTo = "https://localhost:" + QByteArray::number(elsewhere->serverPort()) + kQuorstelPath;
    all.push_back(check(userSettings()));  // refused redirect: error
    const QByteArray printed = output.stop();

    // It arrived where it belongs, with each of the four checks.
    ASSERT_GE(server->requests().size(), 4u);
    for (const RecordedRequest& request : server->requests())
        EXPECT_EQ(request.header("authorization"), "token " + kSentinelToken);
    // And nowhere else.
    EXPECT_FALSE(elsewhere->everythingReceived().contains(kSentinelToken));
    std::size_t messageCount = 0;
    for (const Seen& seen : all) {
        for (const window_support::MessageRequest& request : seen.messages) {
            ++messageCount;
            EXPECT_FALSE(request.text.contains(QString::fromLatin1(kSentinelToken)));
            EXPECT_FALSE(request.caption.contains(QString::fromLatin1(kSentinelToken)));
        }
        for (const QUrl& url : seen.opened)
            EXPECT_FALSE(url.toString().contains(QString::fromLatin1(kSentinelToken)));
    }
    EXPECT_EQ(messageCount, 4u);
    EXPECT_TRUE(printed.contains("capture started"));
    EXPECT_FALSE(printed.contains(kSentinelToken));
    QDirIterator files(QString::fromStdString(home.path().string()), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == window_support::updateTokenPath())
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(kSentinelToken)) << path.toStdString();
    }
}

}  // namespace
