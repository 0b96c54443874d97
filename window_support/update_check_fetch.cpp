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

QByteArray hostField(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    return url.port() < 0 ? host : host + ':' + QByteArray::number(url.port());
}

}  // namespace

bool isHeaderSafe(const QByteArray& value)
{
    for (const char c : value)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

UpdateFetch::UpdateFetch(UpdateProduct product, UpdateServerSettings settings, QObject* parent)
    : QObject(parent), product_(product), settings_(std::move(settings)), tls_(lockedDown(settings_.tls))
{
}

UpdateFetch::~UpdateFetch() = default;

void UpdateFetch::start()
{
    requestUrl_ = updateRequestUrl(settings_, product_);
    currentUrl_ = requestUrl_;
    if (!requestUrl_.isValid() || !isHeaderSafe(settings_.token) || !settings_.settingsNotice.isEmpty()) {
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
    response_.emplace(settings_.maxHeadBytes, settings_.maxBodyBytes);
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
        // The peer's close_notify comes as this error, and under TLS 1.3 a server may send it and
        // leave TCP open, so that no `disconnected` follows: the connection has ended either way
        // and is judged by what came before. Everything else ends the check.
        if (error == QAbstractSocket::RemoteHostClosedError)
            connectionEnded();
        else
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
    QByteArray request = "GET " + requestTarget(currentUrl_) + " HTTP/1.0\r\nHost: " + hostField(currentUrl_) +
                         "\r\nUser-Agent: " + updateUserAgent(product_) + "\r\nAccept: application/octet-stream\r\n";
    if (!settings_.token.isEmpty())
        request += "Authorization: token " + settings_.token + "\r\n";
    socket_->write(request + "\r\n");
    requestWritten_ = true;
}

// Acts on what the reader makes of the answer so far.
void UpdateFetch::act(UpdateResponseReader::Step step)
{
    switch (step) {
    case UpdateResponseReader::Step::More: return;
    case UpdateResponseReader::Step::Failed: return fail();
    case UpdateResponseReader::Step::Redirect: return followRedirect(response_->location());
    case UpdateResponseReader::Step::Body: return finish(updateResultOf(response_->body(), productVersion()));
    }
}

void UpdateFetch::readResponse()
{
    QSslSocket* const socket = socket_;
    while (!done_ && socket == socket_ && socket->bytesAvailable() > 0) {
        restartIdleTimer();
        answered_ = true;
        act(response_->take(socket->read(response_->wanted())));
    }
}

void UpdateFetch::followRedirect(const QByteArray& location)
{
    const QUrl target = redirectTarget(currentUrl_, requestUrl_, location);
    if (redirects_ == kMaxRedirects || !target.isValid())
        return fail();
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
    act(response_->ended());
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
