// The update check's one request: an HTTP/1.0 GET over a TLS socket of its own, so that every
// byte sent and received is under the check's limits (a general HTTP client buffers whole header
// lines and sends a request again on its own).

#include "window_support/update_check.h"

#include "window_support/system_facts.h"

#include <QHostAddress>
#include <QSslCipher>
#include <QSslSocket>
#include <QTimer>

namespace window_support {

namespace {

constexpr int kMaxRedirects = 5;
// What the socket keeps decrypted for the check to read; the caps apply to what it has read.
constexpr qint64 kSocketBufferBytes = 16 * 1024;

// TLS 1.3 suites as they are; under TLS 1.2 only an ephemeral key exchange with an AEAD cipher
// (OpenSSL's suite names), so that a recorded session cannot be read with the server's key later.
bool isForwardSecretAead(const QSslCipher& cipher)
{
    if (cipher.protocol() == QSsl::TlsV1_3)
        return true;
    const QString name = cipher.name();
    const bool ephemeral = name.startsWith(QLatin1String("ECDHE-")) || name.startsWith(QLatin1String("DHE-"));
    const bool aead = name.contains(QLatin1String("-GCM-")) || name.endsWith(QLatin1String("-CHACHA20-POLY1305"));
    return cipher.protocol() == QSsl::TlsV1_2 && ephemeral && aead && !name.contains(QLatin1String("PSK"));
}

QSslConfiguration lockedDown(QSslConfiguration tls)
{
    tls.setBackendConfiguration({});  // raw OpenSSL options could lower the protocol floor again
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QSslCipher> ciphers;
    for (const QSslCipher& cipher : tls.ciphers())
        if (isForwardSecretAead(cipher))
            ciphers.append(cipher);
    tls.setCiphers(ciphers);
    return tls;
}

bool dnsNameMatches(QString pattern, QString host)
{
    pattern = pattern.toLower();
    host = host.toLower();
    if (pattern.endsWith(u'.'))
        pattern.chop(1);
    if (host.endsWith(u'.'))
        host.chop(1);
    if (pattern == host)
        return true;
    // "*.example.com" stands for one whole label, and never for a name under a single label.
    const qsizetype firstDot = host.indexOf(u'.');
    return pattern.startsWith(QLatin1String("*.")) && pattern.count(u'.') >= 2 && firstDot > 0 &&
           QStringView(host).mid(firstDot) == QStringView(pattern).mid(1);
}

// The certificate names the host in its subject-alternative names; a common name alone does not
// count, whatever the TLS library's own check accepted.
bool subjectAltNameNames(const QSslCertificate& certificate, const QString& host)
{
    const auto names = certificate.subjectAlternativeNames();
    const QHostAddress address(host);
    if (!address.isNull()) {
        for (const QString& entry : names.values(QSsl::IpAddressEntry))
            if (QHostAddress(entry).isEqual(address))
                return true;
        return false;
    }
    for (const QString& entry : names.values(QSsl::DnsEntry))
        if (dnsNameMatches(entry, host))
            return true;
    return false;
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Where the head ends (the index of its blank line's end) and where it ends with the blank line;
// -1 when it has not ended yet. The search starts a few bytes before `from`, so that a head that
// comes byte by byte is searched once.
qsizetype headEnd(const QByteArray& received, qsizetype from, qsizetype& bodyStart)
{
    for (qsizetype i = std::max<qsizetype>(0, from - 3); i < received.size(); ++i) {
        if (received[i] != '\n')
            continue;
        if (i + 1 < received.size() && received[i + 1] == '\n') {
            bodyStart = i + 2;
            return i;
        }
        if (i + 2 < received.size() && received[i + 1] == '\r' && received[i + 2] == '\n') {
            bodyStart = i + 3;
            return i;
        }
    }
    return -1;
}

struct ResponseHead {
    int status = 0;
    std::optional<qint64> contentLength;
    QByteArray location;
    bool transferCoded = false;
};

// The status line and header fields; nothing when they are not an HTTP/1.x answer.
std::optional<ResponseHead> parseHead(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const QByteArray& statusLine = lines.value(0);
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine[7] < '0' || statusLine[7] > '9' ||
        statusLine[8] != ' ' ||
        (statusLine.size() > 12 && statusLine[12] != ' '))
        return std::nullopt;
    ResponseHead parsed;
    for (int i = 9; i < 12; ++i) {
        if (statusLine[i] < '0' || statusLine[i] > '9')
            return std::nullopt;
        parsed.status = parsed.status * 10 + (statusLine[i] - '0');
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = value.size() <= 18 && !value.isEmpty();
            for (const char c : value)
                ok = ok && c >= '0' && c <= '9';
            if (!ok || (parsed.contentLength && *parsed.contentLength != value.toLongLong()))
                return std::nullopt;
            parsed.contentLength = value.toLongLong();
        } else if (name == "location" && parsed.location.isEmpty()) {
            parsed.location = value;
        } else if (name == "transfer-encoding") {
            parsed.transferCoded = true;
        }
    }
    return parsed;
}

QByteArray hostField(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    return url.port() < 0 ? host : host + ':' + QByteArray::number(url.port());
}

// A value a header line can carry as it is.
bool isHeaderSafe(const QByteArray& value)
{
    for (const char c : value)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

}  // namespace

UpdateFetch::UpdateFetch(UpdateProduct product, UpdateServerSettings settings, QObject* parent)
    : QObject(parent), product_(product), settings_(std::move(settings)), tls_(lockedDown(settings_.tls))
{
}

UpdateFetch::~UpdateFetch() = default;

void UpdateFetch::start()
{
    requestUrl_ = updateRequestUrl(settings_, product_);
    currentUrl_ = requestUrl_;
    if (!requestUrl_.isValid() || !isHeaderSafe(settings_.token)) {
        QMetaObject::invokeMethod(this, &UpdateFetch::fail, Qt::QueuedConnection);
        return;
    }
    overallTimer_ = new QTimer(this);
    overallTimer_->setSingleShot(true);
    connect(overallTimer_, &QTimer::timeout, this, &UpdateFetch::fail);
    overallTimer_->start(settings_.overallTimeoutMs);
    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, &UpdateFetch::fail);
    QMetaObject::invokeMethod(this, &UpdateFetch::connectToServer, Qt::QueuedConnection);
}

void UpdateFetch::restartIdleTimer()
{
    if (idleTimer_ && !done_)
        idleTimer_->start(settings_.transferTimeoutMs);
}

// The current request on a new connection.
void UpdateFetch::connectToServer()
{
    if (done_)
        return;
    dropSocket();
    head_.clear();
    body_.clear();
    headComplete_ = false;
    contentLength_.reset();
    requestWritten_ = false;
    answered_ = false;

    socket_ = new QSslSocket(this);
    socket_->setSslConfiguration(tls_);
    socket_->setReadBufferSize(kSocketBufferBytes);
    connect(socket_, &QAbstractSocket::connected, this, &UpdateFetch::restartIdleTimer);
    connect(socket_, &QSslSocket::encrypted, this, &UpdateFetch::sendRequest);
    connect(socket_, &QSslSocket::encryptedBytesWritten, this, &UpdateFetch::restartIdleTimer);
    connect(socket_, &QIODevice::readyRead, this, &UpdateFetch::readResponse);
    connect(socket_, &QAbstractSocket::disconnected, this, &UpdateFetch::connectionEnded);
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A closed connection is judged by what came before it; everything else ends the check.
        if (error != QAbstractSocket::RemoteHostClosedError)
            fail();
    });
    restartIdleTimer();
    const QString host = currentUrl_.host(QUrl::FullyEncoded);
    socket_->connectToHostEncrypted(host, static_cast<quint16>(currentUrl_.port(443)), host);
}

// The handshake verified the chain and the host; the request goes only when the certificate also
// names the host in a subject-alternative name and the suite is one the check offers.
void UpdateFetch::sendRequest()
{
    if (done_ || !socket_)
        return;
    restartIdleTimer();
    if (!subjectAltNameNames(socket_->peerCertificate(), currentUrl_.host(QUrl::FullyEncoded)) ||
        !isForwardSecretAead(socket_->sessionCipher()))
        return fail();
    QByteArray target = currentUrl_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: " + hostField(currentUrl_) +
                         "\r\nUser-Agent: " + updateUserAgent(product_) + "\r\nAccept: application/octet-stream\r\n";
    if (!settings_.token.isEmpty())
        request += "Authorization: token " + settings_.token + "\r\n";
    socket_->write(request + "\r\n");
    requestWritten_ = true;
}

void UpdateFetch::readResponse()
{
    QSslSocket* const socket = socket_;
    while (!done_ && socket == socket_ && socket->bytesAvailable() > 0) {
        restartIdleTimer();
        answered_ = true;
        if (!headComplete_) {
            // One byte past the cap is enough to know the head is too long.
            const qsizetype searched = head_.size();
            head_ += socket->read(settings_.maxHeadBytes - head_.size() + 1);
            qsizetype bodyStart = 0;
            const qsizetype end = headEnd(head_, searched, bodyStart);
            if (end < 0 ? head_.size() > settings_.maxHeadBytes : bodyStart > settings_.maxHeadBytes)
                return fail();
            if (end < 0)
                continue;
            body_ = head_.mid(bodyStart);
            head_.truncate(end);
            headComplete_ = true;
            if (!takeHead())
                return;
        } else {
            body_ += socket->read(settings_.maxBodyBytes - body_.size() + 1);
        }
        if (body_.size() > settings_.maxBodyBytes)
            return fail();
        if (contentLength_ && body_.size() >= *contentLength_) {
            body_.truncate(*contentLength_);
            return finish(updateResultOf(body_, productVersion()));
        }
    }
}

// Acts on a complete head; false when the answer needs no more reading (a failure, a redirect).
bool UpdateFetch::takeHead()
{
    const std::optional<ResponseHead> head = parseHead(head_);
    if (head && isRedirect(head->status)) {
        followRedirect(head->location);
        return false;
    }
    // Without "Accept-Encoding" and in HTTP/1.0 the body must come as it is.
    if (!head || head->status != 200 || head->transferCoded ||
        (head->contentLength && *head->contentLength > settings_.maxBodyBytes)) {
        fail();
        return false;
    }
    contentLength_ = head->contentLength;
    return true;
}

void UpdateFetch::followRedirect(const QByteArray& location)
{
    QUrl target = currentUrl_.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (location.isEmpty() || redirects_ == kMaxRedirects || !target.isValid() || !sameOrigin(target, requestUrl_))
        return fail();
    target.setUserInfo({});
    target.setFragment({});
    ++redirects_;
    currentUrl_ = target;
    connectToServer();
}

void UpdateFetch::connectionEnded()
{
    QSslSocket* const socket = socket_;
    if (done_ || !socket)
        return;
    readResponse();  // what is still buffered
    if (done_ || socket != socket_)
        return;
    if (!requestWritten_)
        return fail();
    // A connection closed without a word may be a server restarting: one more try per check, so
    // that the token is never sent more than twice.
    if (!answered_ && !resent_) {
        resent_ = true;
        return connectToServer();
    }
    if (!headComplete_ || (contentLength_ && body_.size() < *contentLength_))
        return fail();
    finish(updateResultOf(body_, productVersion()));
}

// Not aborted from within its own signals: the TLS backend still uses the socket after them.
void UpdateFetch::dropSocket()
{
    if (!socket_)
        return;
    disconnect(socket_, nullptr, this, nullptr);
    QMetaObject::invokeMethod(socket_, &QAbstractSocket::abort, Qt::QueuedConnection);
    socket_->deleteLater();
    socket_ = nullptr;
}

void UpdateFetch::finish(UpdateResult result)
{
    if (done_)
        return;
    done_ = true;
    if (overallTimer_)
        overallTimer_->stop();
    if (idleTimer_)
        idleTimer_->stop();
    dropSocket();
    // Told from the event loop, not from within a socket's signal: the caller may show a box.
    QMetaObject::invokeMethod(
        this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

}  // namespace window_support
