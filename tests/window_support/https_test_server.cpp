/*
 * Generates test certificates with the openssl command and serves HTTPS from loopback servers.
 * certificates() makes a CA and five leaf identities in a temporary folder and loads them back,
 * and trustingTestCaOnly builds a client configuration on that CA. HttpsTestServer wraps each
 * accepted socket in server-side TLS and parses the first complete request head. It records the
 * request, asks the handler for a TestResponse, and answers with a plain HTTP/1.1 reply, a raw
 * stream fed piece by piece, or nothing. restrictServerTls narrows a configuration to one protocol
 * and suite list, and HalfClosingRelay forwards bytes between a client and a server port.
 */
#include "tests/window_support/https_test_server.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>

namespace https_test {

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so the failure surfaces later as a null
    // certificate or key.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write counts as failure, not only a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Runs `openssl` with the arguments in `folder`; the error output when it fails.
QString openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    // Waits up to 30 seconds; a process that cannot start or does not finish in time reports
    // QProcess's error text instead of openssl's stderr.
    if (!process.waitForFinished(30000))
        return QStringLiteral("openssl did not run: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(": ") +
               QString::fromLocal8Bit(process.readAllStandardError());
    // An empty string means success, which callers test with isEmpty() to chain steps.
    return {};
}

// Arguments for openssl req that make a fresh key, RSA 2048 or EC on P-256; -nodes leaves the key
// file without a passphrase so QSslKey can read it.
QStringList newKey(bool rsa)
{
    if (rsa)
        return {QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes")};
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};
}

// One leaf identity to make; name is the stem of its .ext, .key, .csr and .pem files in the
// folder.
struct LeafRequest {
    QString name;            // of its files
    QString subjectAltName;  // none when empty: the common name alone names the host
    bool signedByCa = true;
    bool rsa = false;
    // Initialised from name, which is declared earlier, so it defaults to the file stem unless a
    // fifth initialiser is given.
    QString commonName = name;
};

// A key and a certificate, signed by the CA in the folder or self-signed.
QString makeLeaf(const QString& folder, const LeafRequest& leaf)
{
    const QString extensions = leaf.name + QStringLiteral(".ext");
    const QByteArray altName = leaf.subjectAltName.isEmpty() ? QByteArray()
                                                             : "subjectAltName=" + leaf.subjectAltName.toLatin1() + '\n';
    // Marks the leaf as a non-CA server certificate; the file is written for every leaf but read
    // only by the x509 -req step below.
    if (!writeText(folder + u'/' + extensions, altName + "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"))
        return QStringLiteral("cannot write ") + extensions;
    const QString key = leaf.name + QStringLiteral(".key");
    const QString pem = leaf.name + QStringLiteral(".pem");
    const QString subject = QStringLiteral("/CN=") + leaf.commonName;
    // A self-signed leaf comes from one req -x509 call that makes key and certificate together,
    // taking its subjectAltName from -addext rather than the extension file.
    if (!leaf.signedByCa)
        return openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey(leaf.rsa) +
                                   QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), pem,
                                               QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                               subject, QStringLiteral("-addext"),
                                               QStringLiteral("subjectAltName=") + leaf.subjectAltName});
    const QString csr = leaf.name + QStringLiteral(".csr");
    // Otherwise a key and signing request first, then the folder's CA signs it; ca.pem and ca.key
    // must already exist, which makeCertificates ensures by making the CA before any leaf.
    QString failure = openssl(folder, QStringList{QStringLiteral("req")} + newKey(leaf.rsa) +
                                          QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), csr,
                                                      QStringLiteral("-subj"), subject});
    if (!failure.isEmpty())
        return failure;
    // -CAcreateserial creates the serial file beside the CA on first use; each certificate is
    // valid for two days.
    return openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                            QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"),
                            QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                            QStringLiteral("2"), QStringLiteral("-extfile"), extensions, QStringLiteral("-out"), pem});
}

CertificateAndKey loadLeaf(const QString& folder, const LeafRequest& leaf)
{
    // The key type must match how it was made: EC unless the request asked for RSA.
    return {QSslCertificate(readAll(folder + u'/' + leaf.name + QStringLiteral(".pem"))),
            QSslKey(readAll(folder + u'/' + leaf.name + QStringLiteral(".key")), leaf.rsa ? QSsl::Rsa : QSsl::Ec)};
}

TestCertificates makeCertificates(const QString& folder)
{
    TestCertificates made;
    // The CA is a self-signed EC certificate whose critical extensions allow it to act as an
    // issuer and sign certificates.
    made.failure = openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey(false) +
                                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                                   QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                                   QStringLiteral("-days"), QStringLiteral("2"),
                                                   QStringLiteral("-subj"), QStringLiteral("/CN=Quorstel test CA"),
                                                   QStringLiteral("-addext"),
                                                   QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                                   QStringLiteral("-addext"),
                                                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // Each entry pairs the member it fills with its request; the braces follow LeafRequest's field
    // order: name, subjectAltName, signedByCa, rsa, commonName.
    const std::pair<CertificateAndKey*, LeafRequest> leaves[] = {
        {&made.localHost, {QStringLiteral("local"), QStringLiteral("IP:127.0.0.1")}},
        {&made.otherHost, {QStringLiteral("other"), QStringLiteral("DNS:updates.invalid")}},
        {&made.selfSigned, {QStringLiteral("rogue"), QStringLiteral("IP:127.0.0.1"), false}},
        {&made.localHostRsa, {QStringLiteral("local-rsa"), QStringLiteral("IP:127.0.0.1"), true, true}},
        {&made.commonNameOnly, {QStringLiteral("common-name-only"), {}, true, false, QStringLiteral("127.0.0.1")}},
    };
    // Stops at the first failure, the CA's included, so the reported message is the earliest one.
    for (const auto& [identity, leaf] : leaves)
        if (made.failure.isEmpty())
            made.failure = makeLeaf(folder, leaf);
    // Nothing is loaded then, and made stays false.
    if (!made.failure.isEmpty())
        return made;
    made.ca = QSslCertificate(readAll(folder + QStringLiteral("/ca.pem")));
    // Every leaf is loaded even after one fails; the message then names none in particular.
    for (const auto& [identity, leaf] : leaves) {
        *identity = loadLeaf(folder, leaf);
        if (identity->certificate.isNull() || identity->key.isNull())
            made.failure = QStringLiteral("a made certificate or key does not load");
    }
    // Checked last, so a CA that does not load replaces any leaf message.
    if (made.ca.isNull())
        made.failure = QStringLiteral("the made CA does not load");
    made.made = made.failure.isEmpty();
    return made;
}

bool parseRequest(const QByteArray& received, RecordedRequest& request)
{
    // A head split across reads returns false until the blank line arrives; bytes after it are
    // kept only in raw.
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Split on LF alone; the trimming below drops each line's CR.
    const QList<QByteArray> lines = received.left(end).split('\n');
    // For "GET /v HTTP/1.1" the method is GET and the path /v; missing parts come out empty
    // through value().
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or with one at their start, are skipped; lower-casing the name
        // lets header() and hasHeader() match whatever case the client sent.
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
    }
    request.raw = received;
    return true;
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    // Any other status, 500 for one, gets this generic phrase.
    default: return "Status";
    }
}

}  // namespace

const TestCertificates& certificates()
{
    // Function-local statics: the certificates are made once, on the first call, and the folder
    // holding their files lasts until the program ends.
    static QTemporaryDir folder;
    static const TestCertificates made = [] {
        if (folder.isValid())
            return makeCertificates(folder.path());
        TestCertificates none;
        none.failure = QStringLiteral("no temporary folder");
        return none;
    }();
    return made;
}

QSslConfiguration trustingTestCaOnly()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list, so the system trust store takes no part.
    configuration.setCaCertificates({certificates().ca});
    return configuration;
}

QByteArray RecordedRequest::header(const QByteArray& lowerCaseName) const
{
    // Returns the first match, so later values of a repeated header are not seen.
    for (const auto& [name, value] : headers)
        if (name == lowerCaseName)
            return value;
    // An absent header and an empty value both give an empty array; hasHeader tells them apart.
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& lowerCaseName) const
{
    for (const auto& entry : headers)
        if (entry.first == lowerCaseName)
            return true;
    return false;
}

void restrictServerTls(QSslConfiguration& configuration, ServerTls tls)
{
    // The backend options override the Qt settings and the system's own minimum for this
    // configuration alone; OpenSSL 3 allows TLS 1.1 only at security level 0.
    const char* protocol = tls == ServerTls::Tls11Only ? "TLSv1.1" : "TLSv1.2";
    const char* suites = nullptr;
    switch (tls) {
    // Modern leaves the configuration as it is.
    case ServerTls::Modern: return;
    case ServerTls::Tls11Only: suites = "DEFAULT:@SECLEVEL=0"; break;
    case ServerTls::Tls12PlainRsa: suites = "AES128-GCM-SHA256"; break;
    case ServerTls::Tls12EcdheCbc: suites = "ECDHE-ECDSA-AES128-SHA256"; break;
    case ServerTls::Tls12EcdheGcm: suites = "ECDHE-ECDSA-AES128-GCM-SHA256"; break;
    }
    // AnyProtocol keeps Qt from setting its own range, so MinProtocol and MaxProtocol, both set to
    // the one version, pin it.
    configuration.setProtocol(QSsl::AnyProtocol);
    configuration.setBackendConfigurationOption("MinProtocol", QString::fromLatin1(protocol));
    configuration.setBackendConfigurationOption("MaxProtocol", QString::fromLatin1(protocol));
    configuration.setBackendConfigurationOption("CipherString", QString::fromLatin1(suites));
}

HttpsTestServer::HttpsTestServer(const CertificateAndKey& identity, Handler handler, ServerTls tls)
    : configuration_(QSslConfiguration::defaultConfiguration()), handler_(std::move(handler))
{
    configuration_.setLocalCertificate(identity.certificate);
    configuration_.setPrivateKey(identity.key);
    // The server asks for no client certificate.
    configuration_.setPeerVerifyMode(QSslSocket::VerifyNone);
    restrictServerTls(configuration_, tls);
}

// Port 0 lets the system pick a free port, which serverPort() then reports.
bool LoopbackServer::start() { return listen(QHostAddress(QHostAddress::LocalHost), 0); }

QString LoopbackServer::origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }

void HttpsTestServer::incomingConnection(qintptr socketDescriptor)
{
    // Parented to the server, so a socket not yet deleted goes with it.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(configuration_);
    // One buffer per connection, shared by copies of the lambda that captures it.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakesCompleted_; });
    connect(socket, &QSslSocket::readyRead, this, [this, socket, received] {
        const QByteArray bytes = socket->readAll();
        // Recorded before any parsing, so bytes after the first request count too.
        everythingReceived_ += bytes;
        if (received->isEmpty() && bytes.isEmpty())
            return;
        // Once the buffer already held the blank line, the request was handled; only the first
        // complete head per connection reaches the handler.
        const bool wasComplete = received->contains("\r\n\r\n");
        *received += bytes;
        RecordedRequest request;
        if (wasComplete || !parseRequest(*received, request))
            return;
        requests_.push_back(request);
        // With no handler every request gets a 404.
        const TestResponse response = handler_ ? handler_(request) : TestResponse{404, {}, {}, false};
        // Emitted after the handler has run and before any answer is written.
        emit requestRecorded();
        if (response.stall)
            return;
        if (response.hangUp) {
            socket->disconnectFromHost();
            return;
        }
        if (!response.raw.isEmpty()) {
            sendRaw(socket, response);
            return;
        }
        // A 302 with location /x gives "HTTP/1.1 302 Found", the two fixed headers, "Location:
        // /x", then a blank line and the body.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) +
                          "\r\nContent-Type: application/xml\r\nContent-Length: " +
                          QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n";
        if (!response.location.isEmpty())
            head += "Location: " + response.location + "\r\n";
        // Counts the bytes write() accepted, head included.
        bytesSent_ += socket->write(head + "\r\n" + response.body);
        socket->disconnectFromHost();
    });
    // Deleted later, after its signals have been handled.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Not closed from within the error signal: the TLS backend still uses the socket after it.
    connect(socket, &QSslSocket::errorOccurred, socket, &QObject::deleteLater, Qt::QueuedConnection);
    socket->startServerEncryption();
}

void HttpsTestServer::sendRaw(QSslSocket* socket, const TestResponse& response)
{
    bytesSent_ += socket->write(response.raw);
    // One counter shared by every call of more; it counts fill bytes written.
    auto filled = std::make_shared<qint64>(0);
    // The next piece only once the socket has handed the one before to the system, so that what
    // was sent is what the client could take.
    auto more = [this, socket, response, filled] {
        // Waits until both the plain and the encrypted buffers are empty; the next
        // encryptedBytesWritten calls it again.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->encryptedBytesToWrite() > 0 ||
            socket->bytesToWrite() > 0)
            return;
        if (*filled < response.fillBytes && !response.fill.isEmpty()) {
            // With fill "abc" and fillBytes 7 the pieces are abc, abc, then a, leaving filled at
            // 7.
            const QByteArray piece = response.fill.left(response.fillBytes - *filled);
            *filled += piece.size();
            bytesSent_ += socket->write(piece);
            return;
        }
        if (*filled == response.fillBytes) {
            // Moves filled past fillBytes so later calls write nothing more.
            ++*filled;  // once
            bytesSent_ += socket->write(response.rawEnd);
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, this, more);
    // Called once directly: with fillBytes 0 and the buffers empty, rawEnd goes out at once.
    more();
}

HalfClosingRelay::HalfClosingRelay(quint16 serverPort) : serverPort_(serverPort) {}

void HalfClosingRelay::incomingConnection(qintptr socketDescriptor)
{
    auto* client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(socketDescriptor)) {
        delete client;
        return;
    }
    // Both sockets are parented to the relay and live as long as it does.
    auto* server = new QTcpSocket(this);
    // What the client sends before the server's side is connected waits in the client socket.
    auto toServer = [client, server] {
        // Data from the client stays queued until the server side connects; the connected signal
        // then flushes it.
        if (server->state() == QAbstractSocket::ConnectedState)
            server->write(client->readAll());
    };
    connect(server, &QTcpSocket::connected, this, toServer);
    connect(client, &QTcpSocket::readyRead, this, toServer);
    connect(server, &QTcpSocket::readyRead, this, [client, server] { client->write(server->readAll()); });
    // The server's last bytes go on to the client while the client's connection is kept; heldOpen
    // counts each client still connected at that moment.
    connect(server, &QTcpSocket::disconnected, this, [this, client, server] {
        client->write(server->readAll());
        if (client->state() == QAbstractSocket::ConnectedState)
            ++heldOpen_;
    });
    // The client's leaving ends the server's side too; both sockets go with the relay.
    connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
    server->connectToHost(QHostAddress(QHostAddress::LocalHost), serverPort_);
}

QByteArray versionDocument(const QByteArray& version)
{
    // The version is inserted as given between fixed XML text.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quorstel>\n  <version>" + version + "</version>\n</Quorstel>\n";
}

}  // namespace https_test
