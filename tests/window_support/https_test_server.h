#pragma once
// A small HTTPS server on 127.0.0.1 for the update check's tests, and the certificates it uses.
//
// The certificates are made once per test program with the openssl command into a temporary
// folder: a test CA; signed by it, server certificates for 127.0.0.1 (one with an EC key, one with
// an RSA key for the RSA suites), one for another host name, and one that names 127.0.0.1 in its
// common name only; and a self-signed one that no trust store knows. Only the tests' own
// QSslConfiguration trusts the CA.
//
// The server runs on the test's own event loop (Qt 6.4 has no QSslServer): it reads one request
// per connection, records its request line and headers, and answers as the test's handler says.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace https_test {

struct CertificateAndKey {
    QSslCertificate certificate;
    QSslKey key;
};

struct TestCertificates {
    QSslCertificate ca;
    CertificateAndKey localHost;     // 127.0.0.1, signed by the CA
    CertificateAndKey otherHost;     // "updates.invalid", signed by the CA
    CertificateAndKey selfSigned;    // 127.0.0.1, signed by nobody the tests trust
    CertificateAndKey localHostRsa;  // 127.0.0.1 with an RSA key, signed by the CA
    CertificateAndKey commonNameOnly;  // CN=127.0.0.1 without subject-alternative names, signed by the CA
    bool made = false;
    QString failure;  // what went wrong when not made
};

// Made on first use; the folder lives as long as the program.
const TestCertificates& certificates();

// A client configuration that trusts the test CA and nothing else.
QSslConfiguration trustingTestCaOnly();

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case, in the order sent

    QByteArray header(const QByteArray& lowerCaseName) const;
    bool hasHeader(const QByteArray& lowerCaseName) const;
    QByteArray raw;  // everything the client sent, as received
};

struct TestResponse {
    int status = 200;
    QByteArray body{};
    QByteArray location{};  // a Location header when not empty
    bool stall = false;   // answer nothing and keep the connection open
    bool hangUp = false;  // close the connection without a word
    // When `raw` is not empty the server sends it in place of the answer above, then `fill` over
    // and over, each piece once the client has taken the one before, until `fillBytes` are sent or
    // the client leaves, then `rawEnd`, and closes.
    QByteArray raw{};
    QByteArray fill{};
    qint64 fillBytes = 0;
    QByteArray rawEnd{};
};

enum class ServerTls {
    Modern,          // TLS 1.2 or later
    Tls11Only,       // TLS 1.1 and nothing else
    Tls12PlainRsa,   // TLS 1.2 with AES128-GCM-SHA256 alone: RSA key exchange (needs the RSA identity)
    Tls12EcdheCbc,   // TLS 1.2 with ECDHE-ECDSA-AES128-SHA256 alone: no AEAD
    Tls12EcdheGcm,   // TLS 1.2 with ECDHE-ECDSA-AES128-GCM-SHA256 alone
};

// What the server needs for `tls` beside its identity: the protocol range and suites.
void restrictServerTls(QSslConfiguration& configuration, ServerTls tls);

// A server of the tests on 127.0.0.1.
class LoopbackServer : public QTcpServer {
public:
    ~LoopbackServer() override { close(); }

    // Listens on 127.0.0.1 at a free port; false when it cannot.
    bool start();
    // "https://127.0.0.1:<port>"
    QString origin() const;
};

class HttpsTestServer : public LoopbackServer {
    Q_OBJECT
public:
    using Handler = std::function<TestResponse(const RecordedRequest&)>;

    HttpsTestServer(const CertificateAndKey& identity, Handler handler, ServerTls tls = ServerTls::Modern);

    const std::vector<RecordedRequest>& requests() const { return requests_; }
    // Every byte any client sent, handshakes excepted, for "the token never arrived here" checks.
    const QByteArray& everythingReceived() const { return everythingReceived_; }
    int handshakesCompleted() const { return handshakesCompleted_; }
    // Bytes of answers handed to the connections.
    qint64 bytesSent() const { return bytesSent_; }

    void setHandler(Handler handler) { handler_ = std::move(handler); }

signals:
    void requestRecorded();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void sendRaw(QSslSocket* socket, const TestResponse& response);

    QSslConfiguration configuration_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    QByteArray everythingReceived_;
    int handshakesCompleted_ = 0;
    qint64 bytesSent_ = 0;
};

// A relay on 127.0.0.1 in front of a server: it passes the bytes both ways, and when the server
// closes, it passes on what the server sent last (its TLS close_notify among them) but keeps its
// own connection to the client open, as a server does that ends TLS and leaves TCP open.
class HalfClosingRelay : public LoopbackServer {
    Q_OBJECT
public:
    explicit HalfClosingRelay(quint16 serverPort);

    // Connections to clients that the server has left while they stayed open.
    int heldOpen() const { return heldOpen_; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    quint16 serverPort_;
    int heldOpen_ = 0;
};

// The version document the update server publishes.
QByteArray versionDocument(const QByteArray& version);

}  // namespace https_test
