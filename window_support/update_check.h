#pragma once
// The update check of both windows: one routine, told which product to ask about.
//
// The check fetches a small XML document from the publisher's update server in the background,
// compares the version it names with the program's own and tells the user. It is the program's
// only network traffic and it carries the publisher's token, so the request is locked down here
// and cannot be loosened by a caller: TLS 1.2 or later with the peer verified against the trust
// store and the host name, https only, redirects within the same origin only (at most 5), the
// token only in the request to the configured host, time limits and a cap on the body size.
//
// Call order: a window's Help item calls checkForUpdates(), which makes an UpdateCheck owned by
// the window and starts it; the check deletes itself once the user has seen the outcome. Tests
// make an UpdateCheck (or an UpdateFetch, without any dialog) with their own settings.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;

namespace window_support {

class MessageBoxes;
class WaitCursor;

enum class UpdateProduct {
    Quorstel,    // the main window
    Glimmerset,  // the image viewer window
};

// -1 when version `a` is older than `b`, 1 when newer, 0 when equal. The parts between "." are
// compared as whole numbers (5.9 < 5.10); blanks and control characters end a part and belong to
// none; a missing, empty or non-numeric part counts as 0 (5.3 == 5.3.0).
int VersionCompare(const QString& a, const QString& b);

// digits(.digits)*, nothing else.
bool isPlainVersion(const QString& text);

// The published version of a version document: the trimmed text of the root's child element
// "version". Nothing when the body is not well-formed XML, has no such element, or its text is not
// a plain version.
std::optional<QString> publishedVersionOf(const QByteArray& document);

// What differs between the two windows' checks.
struct UpdateProductFacts {
    QString requestPath;   // on the update server
    QString productName;   // in the up-to-date message
    QString downloadPage;  // on the publisher's web server, relative to its base
};
const UpdateProductFacts& updateProductFacts(UpdateProduct product);

// "Quorstel/<version> (Linux; <architecture>)", "Glimmerset/..." for the viewer.
QByteArray updateUserAgent(UpdateProduct product);

// Where the check asks and within which limits. Protocol, peer verification and the redirect
// policy are not settings: the fetch forces them whatever `tls` holds; `tls` brings the trust
// store (the system's by default, a test CA in the tests).
struct UpdateServerSettings {
    QUrl updateServer;    // https base of the update server; the token goes to this host only
    QUrl downloadServer;  // https base of the download pages
    QByteArray token;     // empty: no "Authorization" header
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    int transferTimeoutMs = 5000;  // no byte moved for this long: abort
    int overallTimeoutMs = 15000;  // the whole check, redirects included
    qint64 maxBodyBytes = 64 * 1024;
};

// "update_token" in the per-user "Marlivox/Quorstel/" folder: the publisher's token, kept out of
// "Quorstel.ini". The program only reads it.
QString updateTokenPath();
// The token in the file at `path`: its first line without surrounding blanks. Empty when the file
// is missing, may be read or written by anyone but its owner (it must be 0600 or stricter), is not
// the user's own, is longer than 1 KiB, or holds characters other than visible ASCII (which a
// header line could not carry safely).
QByteArray readUpdateToken(const QString& path);

// The user's settings: the two base URLs from "Quorstel.ini" ([Update] "UpdateServer" and
// "DownloadServer", the publisher's site by default; read, never written) and the token file.
UpdateServerSettings userUpdateServerSettings();

// The full URLs of a product's version document and download page; invalid when the base is not
// an https URL with a host.
QUrl updateRequestUrl(const UpdateServerSettings& settings, UpdateProduct product);
QUrl downloadPageUrl(const UpdateServerSettings& settings, UpdateProduct product);

struct UpdateResult {
    enum class Outcome {
        UpToDate,        // the published version is the same or older
        NewerAvailable,  // offer the download page
        Failed,          // anything else: no answer, bad TLS, wrong status, bad document
    };
    Outcome outcome = Outcome::Failed;
    QString publishedVersion;  // as the user sees it ("6" reads "6."); empty when Failed
};

// One fetch and comparison, without any dialog. `finished` comes exactly once, never from within
// start().
class UpdateFetch : public QObject {
    Q_OBJECT
public:
    UpdateFetch(UpdateProduct product, UpdateServerSettings settings, QObject* parent = nullptr);
    ~UpdateFetch() override;

    void start();

signals:
    void finished(const window_support::UpdateResult& result);

private:
    void readBody();
    void replyFinished();
    void finish(UpdateResult result);
    void fail() { finish({}); }

    UpdateProduct product_;
    UpdateServerSettings settings_;
    QUrl requestUrl_;
    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QTimer* overallTimer_ = nullptr;
    QByteArray body_;
    bool done_ = false;
};

// Opens a web page in the user's browser; true when it could.
using UrlOpener = std::function<bool(const QUrl&)>;

// The Help item of both windows: runs the fetch with `menuItem` disabled and the wait cursor
// showing, then shows the outcome centred over `window` ("You have the latest version ..." or the
// offer to download, which opens the download page on OK), or the error message in the
// application's box. Emits `done` after the user has seen it.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    UpdateCheck(UpdateProduct product, QWidget* window, QAction* menuItem, MessageBoxes& messages,
                UpdateServerSettings settings, UrlOpener openUrl);
    ~UpdateCheck() override;

    void start();

signals:
    void done();

private:
    void tell(const UpdateResult& result);

    UpdateProduct product_;
    QPointer<QWidget> window_;
    QPointer<QAction> menuItem_;
    MessageBoxes& messages_;
    QUrl downloadPage_;
    UrlOpener openUrl_;
    UpdateFetch* fetch_ = nullptr;
    std::unique_ptr<WaitCursor> waitCursor_;
};

// "Error: unable to get latest version information from server."
QString updateErrorText();

// What a window's Help item calls: a check over the user's settings, owned by `window`, opening
// the download page in the default browser; it deletes itself when done.
UpdateCheck* checkForUpdates(UpdateProduct product, QWidget* window, QAction* menuItem, MessageBoxes& messages);

}  // namespace window_support
