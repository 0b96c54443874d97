#pragma once
// The update check of both windows: one routine, told which product to ask about.
//
// The check fetches a small XML document from the publisher's update server in the background,
// compares the version it names with the program's own and tells the user. It is the program's
// only network traffic and it carries the publisher's token, so the request is locked down here
// and cannot be loosened by a caller: one HTTP/1.0 GET over TLS 1.2 or later (TLS 1.2 only with
// forward-secret AEAD suites), the peer verified against the trust store and named in its
// subject-alternative names, https only, redirects within the same origin only (at most 5), the
// token only to the configured host, time limits, caps on the head and the body, and the request
// sent at most twice.
//
// Call order: a window's Help item calls checkForUpdates(), which makes an UpdateCheck owned by
// the window and starts it; the check deletes itself once the user has seen the outcome. Tests
// make an UpdateCheck (or an UpdateFetch, without any dialog) with their own settings.

#include "codec/files/descriptor.h"
#include "codec/files/guarded_write.h"

#include <QByteArray>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QSslSocket;
class QTimer;
class QWidget;

namespace window_support {

class MessageBoxes;
class WaitCursor;

enum class UpdateProduct {
    Quorstel,    // the main window
    Glimmerset,  // the image viewer window
};

struct UpdateResult {
    enum class Outcome {
        UpToDate,        // the published version is the same or older
        NewerAvailable,  // offer the download page
        Failed,          // anything else: no answer, bad TLS, wrong status, bad document
    };
    Outcome outcome = Outcome::Failed;
    QString publishedVersion;  // as the user sees it ("6" reads "6."); empty when Failed
};

// -1 when version `a` is older than `b`, 1 when newer, 0 when equal, part by part: "." splits the
// parts, a character with a code from 1 to 32 ends a part and belongs to none, and two adjacent
// dots or a final dot give an empty part. A part compares as the whole number it begins with, of
// any length (5.9 < 5.10, "-1" < "0", "4-beta" as 4); one that is missing, empty or does not begin
// with an integer counts as 0 (5.3 == 5.3.0).
int VersionCompare(const QString& a, const QString& b);

// A published version longer than this is refused: it would only make an absurd box.
inline constexpr qsizetype kMaxPublishedVersionLength = 32;

// The published version of a version document: the text of the root's first child element
// written "version" (without a prefix, whatever default namespace is declared), without the
// characters of codes 1 to 32 around it. Nothing when the body is not well-formed XML, has no such
// element, or the text is empty, longer than kMaxPublishedVersionLength, holds anything but ASCII
// letters, digits, dots, '+' and '-', or holds no digit (no version at all).
std::optional<QString> publishedVersionOf(const QByteArray& document);

// The outcome for a version document against the program's own version: each version without "."
// gets one appended, then the two are compared; Failed when the document gives no version.
UpdateResult updateResultOf(const QByteArray& document, const QString& ownVersion);

// The newer-version box's text for a published version, as the check shows it.
QString newerVersionText(const QString& publishedVersion);

// What differs between the two windows' checks.
struct UpdateProductFacts {
    QString requestPath;   // on the update server
    QString productName;   // in the up-to-date message
    QString downloadPage;  // on the publisher's web server, relative to its base
};
const UpdateProductFacts& updateProductFacts(UpdateProduct product);

// "Quorstel/<version> (Linux; <architecture>)", "Glimmerset/..." for the viewer.
QByteArray updateUserAgent(UpdateProduct product);

// Where the check asks and within which limits. Protocol, peer verification, suites and the
// redirect policy are not settings: the fetch forces them whatever `tls` holds; `tls` brings the
// trust store (the system's by default, a test CA in the tests).
struct UpdateServerSettings {
    QUrl updateServer;    // https base of the update server; the token goes to this host only
    QUrl downloadServer;  // https base of the download pages
    std::optional<QString> downloadServerWritten;  // as the settings file gives it, for the user
    QByteArray token;     // empty: no "Authorization" header
    // Why the token file, or the whole settings folder, was not used, one line for the user; never
    // the token. A folder that is not used gives this notice and the built-in servers.
    QString tokenNotice;
    // Not empty: "Quorstel.ini" names a server but was ignored, or names an update server that is no
    // https address (this says which file or value and why), and no request is made at all.
    QString settingsNotice;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    int transferTimeoutMs = 5000;  // no byte moved for this long, connecting included: abort
    int overallTimeoutMs = 15000;  // the whole check, redirects included
    qint64 maxHeadBytes = 64 * 1024;  // status line and header fields together
    qint64 maxBodyBytes = 64 * 1024;
};

// The per-user "Marlivox/Quorstel/" folder, with its final "/"; empty when there is none.
QString quorstelSettingsFolder();

// "update_token" in the settings folder: the publisher's token, kept out of "Quorstel.ini". The
// program only reads it.
QString updateTokenPath();

struct UpdateTokenFile {
    QByteArray token;        // empty when there is none or the file was ignored
    QString ignoredBecause;  // why a file that is there was ignored, for the user; never the token
};
// The token in the file at `path`. The file is opened once, without following a symbolic link and
// without waiting on a pipe, and used only when it is a regular file of the user's own, 0600 or
// stricter, at most 4 KiB, one line of printable ASCII (its blanks around dropped, none inside),
// and its folder is the user's own and not writable by group or others. A missing file is no
// token and no complaint; a settings folder that is not used (record_library::openSettingsFolder)
// is no token, and the notice says which folder.
UpdateTokenFile readUpdateToken(const QString& path);

// The settings found in `folder` (the settings folder, with its final "/"): the token file, and
// from "Quorstel.ini" [Update] "DownloadServer" and "UpdateServer" (read, never written). Both
// are honoured only when the folder and "Quorstel.ini" are the user's own and not writable by
// group or others, the file no symbolic link, so that neither the token nor the user's browser
// goes to a host that someone else could have named. The folder is walked to as
// record_library::openSettingsFolder says; one that is not used gives the built-in servers, no
// token and a tokenNotice saying which folder. The file is judged and the token read through one
// opening of the folder. A file without them, or none, gives
// `builtInUpdateServer` and the publisher's site for download; a refused file that names either
// gives a settingsNotice and no request at all (nor the token to a host the user did not name).
// An accepted file whose "UpdateServer" is empty or no https address gives a settingsNotice too.
UpdateServerSettings updateServerSettingsIn(const QString& folder, const QUrl& builtInUpdateServer);

// The user's settings, with the publisher's site as the built-in server.
UpdateServerSettings userUpdateServerSettings();

// A settings file as a writer of settings finds it before rewriting it: its folder opened once, the
// file opened in it without following a symbolic link, judged as the update check judges it, and
// read through the descriptor that was judged. The file is written back into that same open folder
// (IniFile::saveIn), replacing only the file read: what is written back is what was judged, in the
// folder that was judged, and no change of folder or file between reading and writing can make a
// refused file trusted or send the settings elsewhere.
struct SettingsFileReading {
    codec::Descriptor folder;  // the folder read; not open when it cannot be opened (or is not there yet)
    QByteArray bytes;          // what the file holds; through a link, what the file it names holds
    // The file or its folder is not used (record_library::judgeSettingsFile): nothing was read,
    // nothing is written, and `leftAlone` says which and why.
    bool folderUnused = false;
    QString leftAlone;         // not empty: nothing may be written there; what the user is told once
    bool readable = true;      // false: something at the name cannot be read, and is not replaced
    std::optional<codec::FileIdentity> file;  // the regular file read at the name itself; none: nothing there
    // That file, open until it is replaced: while it is open its number cannot pass to a new file,
    // so that `file` still tells it from one another copy of the program saved meanwhile.
    codec::Descriptor held;
    // The folder's lock (record_library::lockSettingsFolder), held from before the reading until
    // the write: two copies of the program saving at once take turns, and nobody else can hold it.
    codec::Descriptor lock;
};
// Left alone are a symbolic link at the name, whatever it names (the settings would go into the
// file it names), and a file that the update check ignores although it names an update or download
// server: written by the user's own program it would become theirs, and the check would then trust
// a server that someone else named. Where there is no file yet, none is made in a folder the check
// refuses. A folder that is not used at all is neither read nor written.
SettingsFileReading readSettingsFileForWriting(const QString& path);
// What the user is told once about a refused file left alone: which file, why and how to put it right.
QString refusedSettingsFileNotice(const QString& path, const QString& refusal);
// The same where there is no file yet and its folder is refused (`refusal`: why, as the check says).
QString newSettingsFileNotice(const QString& path, const QString& refusal);
// That the settings were saved at `path`, but another file put there meanwhile could not be put
// back and is kept beside it.
QString keptBesideNotice(const QString& path);
// The same about a symbolic link at a settings file's name, with what the link says (`target`).
QString linkedSettingsFileNotice(const QString& path, const QString& target);

// Why the download page cannot be opened, naming "DownloadServer" as `written` in the settings.
QString downloadServerNotice(const QString& written);

// The full URLs of a product's version document and download page; invalid when the base is not
// an https URL with a host.
QUrl updateRequestUrl(const UpdateServerSettings& settings, UpdateProduct product);
QUrl downloadPageUrl(const UpdateServerSettings& settings, UpdateProduct product);
// Scheme, host and port (443 when none is given) are the same.
bool sameOrigin(const QUrl& a, const QUrl& b);

// The answer to one request of the check as its bytes come, without a socket: the head, at most
// `maxHeadBytes` with its blank line, then the body, at most `maxBodyBytes` and cut at its
// "Content-Length" (without one the close ends it). Only a 200 answer without a transfer coding
// gives a body; a 301, 302, 303, 307 or 308 gives where it leads.
class UpdateResponseReader {
public:
    enum class Step {
        More,      // read on
        Failed,    // no answer the check takes
        Redirect,  // location() says where to ask (it may be empty)
        Body,      // body() is the whole version document
    };

    UpdateResponseReader(qint64 maxHeadBytes, qint64 maxBodyBytes);

    // How many bytes to read next: one past what the current cap still allows, so that an answer
    // passing it is seen; 0 once the answer is judged.
    qint64 wanted() const;
    // The next bytes, at most wanted(); once the step is other than More it stays.
    Step take(const QByteArray& bytes);
    // The connection closed after the bytes taken.
    Step ended();

    const QByteArray& location() const { return location_; }
    const QByteArray& body() const { return body_; }

private:
    Step takeHead();

    qint64 maxHeadBytes_;
    qint64 maxBodyBytes_;
    Step step_ = Step::More;
    QByteArray head_;
    QByteArray body_;
    QByteArray location_;
    bool headComplete_ = false;
    std::optional<qint64> contentLength_;
};

// Where a redirect from `current` to the "Location" value `location` leads, without user name,
// password or fragment; invalid when `location` is empty or no URL, or the target is not of the
// origin of `first` (the check's first request).
QUrl redirectTarget(const QUrl& current, const QUrl& first, const QByteArray& location);

// The request target of the request line for `url`: its encoded path and query, "/" when empty.
QByteArray requestTarget(const QUrl& url);

// A value a request line or header line can carry as it is: printable ASCII, no blank.
bool isHeaderSafe(const QByteArray& value);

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
    void connectToServer();
    void sendRequest();
    void readResponse();
    void act(UpdateResponseReader::Step step);
    void followRedirect(const QByteArray& location);
    void connectionEnded();
    void restartIdleTimer();
    void dropSocket();
    void finish(UpdateResult result);
    void fail() { finish({}); }

    UpdateProduct product_;
    UpdateServerSettings settings_;
    QSslConfiguration tls_;
    QUrl requestUrl_;  // the first request's: every redirect keeps to its origin
    QUrl currentUrl_;
    QSslSocket* socket_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    QTimer* overallTimer_ = nullptr;
    std::optional<UpdateResponseReader> response_;  // the answer to the current request
    bool requestWritten_ = false;
    bool answered_ = false;  // any byte of an answer came
    int redirects_ = 0;
    bool resent_ = false;
    bool done_ = false;
};

// Opens a web page in the user's browser; true when it could.
using UrlOpener = std::function<bool(const QUrl&)>;

// The Help item of both windows: runs the fetch with `menuItem` disabled and the wait cursor
// showing, then shows the outcome centred over `window` ("You have the latest version ..." or the
// offer to download, which opens the download page on OK), or the error message in the
// application's box; before it, once per program run and reason, why the token file or a settings
// file naming a server was ignored. OK on the offer with a download server that is not https says
// that the page cannot be opened and why.
// A window that was closed while the check ran gets no box. Emits `done` after the user has seen
// it.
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
    bool windowClosed() const;
    // A one-line box titled as the check's error box.
    void notify(QMessageBox::Icon icon, const QString& text);

    UpdateProduct product_;
    QPointer<QWidget> window_;
    QPointer<QAction> menuItem_;
    MessageBoxes& messages_;
    QUrl downloadPage_;
    QString downloadNotice_;  // told on OK when downloadPage_ is invalid
    QString tokenNotice_;
    QString settingsNotice_;
    UrlOpener openUrl_;
    UpdateFetch* fetch_ = nullptr;
    std::unique_ptr<WaitCursor> waitCursor_;
    bool windowShownAtStart_ = false;
};

// "Error: unable to get latest version information from server."
QString updateErrorText();
// The title of the error box and of the token notice: the application's.
QString updateBoxTitle();
// A one-line warning box titled as the check's error box, shown only the first time in a program
// run that `notice` comes: the reasons why a settings or token file is ignored or left alone.
void warnOncePerRun(MessageBoxes& messages, QWidget* parent, const QString& notice);

// What a window's Help item calls: a check over the user's settings, owned by `window`, opening
// the download page in the default browser; it deletes itself when done.
UpdateCheck* checkForUpdates(UpdateProduct product, QWidget* window, QAction* menuItem, MessageBoxes& messages);

}  // namespace window_support
