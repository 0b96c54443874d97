// The update check: version comparison, the version document, the token file, and the whole
// fetch against real HTTPS servers on 127.0.0.1 (good answers, bad answers, bad TLS, redirects,
// time limits), then the check's dialogs and the sentinel token that must go nowhere but the
// update host.

#include "tests/window_support/https_test_server.h"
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
#include <QSignalSpy>
#include <QSslSocket>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>
#include <set>
#include <fcntl.h>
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
             Case{"5.3", "abc", 1},    // non-numeric parts count as 0 (the check refuses such text before)
             Case{"5.3", "5.x", 1},
             Case{"05.03", "5.3", 0},  // leading zeros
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
             Case{"non-numeric", https_test::versionDocument("abc"), std::nullopt},
             Case{"numeric with a word", https_test::versionDocument("5.4 beta"), std::nullopt},
             Case{"final dot", https_test::versionDocument("5."), std::nullopt},
             Case{"empty element", https_test::versionDocument(""), std::nullopt},
             Case{"no version element", "<r><release>5.4</release></r>", std::nullopt},
             Case{"version deeper than the root's child", "<r><a><version>5.4</version></a></r>", std::nullopt},
             Case{"version with an element inside", "<r><version><b>5.4</b></version></r>", std::nullopt},
             Case{"not XML", "version=5.4\n", std::nullopt},
             Case{"broken after the element", "<r><version>5.4</version><x></r>", std::nullopt},
             Case{"empty body", "", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window_support::publishedVersionOf(c.body), c.version);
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
    settings = window_support::userUpdateServerSettings();
    EXPECT_EQ(settings.updateServer, QUrl(QStringLiteral("https://updates.example:8443")));
    EXPECT_EQ(settings.downloadServer, QUrl(QStringLiteral("https://shop.example/")));
    EXPECT_EQ(window_support::updateTokenPath(), folder + QStringLiteral("/update_token"));
}

TEST(UpdateToken, OnlyFromAFileNobodyElseMayRead)
{
    test_support::TempDir temp;
    const QString path = QString::fromStdString((temp.path() / "update_token").string());
    struct Case {
        const char* name;
        QByteArray content;
        QFile::Permissions permissions;
        QByteArray token;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    for (const Case& c : {
             Case{"0600", "abc123\n", owner, "abc123"},
             Case{"0400, blanks around", "  abc123 \r\n", QFile::ReadOwner, "abc123"},
             Case{"first line only", "abc123\nsecond\n", owner, "abc123"},
             Case{"0640: the group may read", "abc123\n", owner | QFile::ReadGroup, ""},
             Case{"0604: anyone may read", "abc123\n", owner | QFile::ReadOther, ""},
             Case{"0620: the group may write", "abc123\n", owner | QFile::WriteGroup, ""},
             Case{"a blank inside", "abc 123\n", owner, ""},
             Case{"a carriage return inside", "abc\r123\n", owner, ""},
             Case{"not ASCII", "abc\xc3\xa9\n", owner, ""},
             Case{"over 1 KiB", QByteArray(1025, 'a'), owner, ""},
             Case{"exactly 1 KiB", QByteArray(1024, 'a'), owner, QByteArray(1024, 'a')},
         }) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        ASSERT_TRUE(file.setPermissions(c.permissions));
        EXPECT_EQ(window_support::readUpdateToken(path), c.token);
    }
    QFile::remove(path);
    EXPECT_EQ(window_support::readUpdateToken(path), QByteArray());
    EXPECT_EQ(window_support::readUpdateToken(QString::fromStdString(temp.path().string())), QByteArray());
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
             Case{"non-numeric version", {200, https_test::versionDocument("abc"), {}, false}, Outcome::Failed, ""},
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

TEST_F(UpdateServerTest, CertificatesThatDoNotVerifyEndTheCheckBeforeAnyRequest)
{
    const auto& made = https_test::certificates();
    struct Case {
        const char* name;
        const https_test::CertificateAndKey* identity;
        https_test::ServerTls tls;
    };
    for (const Case& c : {
             Case{"self-signed, unknown to the trust store", &made.selfSigned, https_test::ServerTls::Modern},
             Case{"signed by the trusted CA for another host name", &made.otherHost, https_test::ServerTls::Modern},
             Case{"only TLS 1.1 offered", &made.localHost, https_test::ServerTls::Tls11Only},
         }) {
        SCOPED_TRACE(c.name);
        auto server = serveAs(*c.identity, [](const RecordedRequest&) {
            return TestResponse{200, https_test::versionDocument("5.4"), {}, false};
        }, c.tls);
        EXPECT_EQ(fetch(settingsFor(*server)).outcome, Outcome::Failed);
        EXPECT_TRUE(server->requests().empty());
        EXPECT_FALSE(server->everythingReceived().contains(kSentinelToken));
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

// The TLS 1.1 case above proves something only if that server really speaks TLS 1.1: a client
// allowed TLS 1.1 (and the test CA) completes its handshake.
TEST_F(UpdateServerTest, TheTls11ServerDoesSpeakTls11)
{
    auto server = serveAs(https_test::certificates().localHost, {}, https_test::ServerTls::Tls11Only);
    QSslSocket client;
    QSslConfiguration configuration = https_test::trustingTestCaOnly();
    configuration.setProtocol(QSsl::AnyProtocol);
    configuration.setBackendConfigurationOption("MinProtocol", QStringLiteral("TLSv1.1"));
    configuration.setBackendConfigurationOption("MaxProtocol", QStringLiteral("TLSv1.1"));
    configuration.setBackendConfigurationOption("CipherString", QStringLiteral("DEFAULT:@SECLEVEL=0"));
    client.setSslConfiguration(configuration);
    QSignalSpy encrypted(&client, &QSslSocket::encrypted);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->serverPort());
    EXPECT_TRUE(encrypted.wait(10000)) << client.errorString().toStdString();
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
        // Qt may send a request again on a fresh connection when the server closed the last one:
        // count the places asked, not the requests.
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

    // One check from the Help item of `window`, answered by `answer`.
    Seen check(window_support::UpdateServerSettings settings, QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        Seen seen;
        window_fakes::ScriptedMessages messages;
        messages.answers.push_back(answer);
        QWidget window;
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

    version = "abc";
    seen = check(settingsFor(*server));
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].text, window_support::updateErrorText());
    EXPECT_EQ(seen.messages[0].placement, Placement::Application);
    EXPECT_TRUE(seen.opened.empty());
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
