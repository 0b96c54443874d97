#include "window_support/update_check.h"

#include "record_library/model/ini_file.h"
#include "window_support/settings_table.h"
#include "window_support/system_facts.h"
#include "window_support/user_prompts.h"
#include "window_support/wait_cursor.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QWidget>
#include <QXmlStreamReader>

#include <unistd.h>

namespace window_support {

namespace {

constexpr TextSetting kUpdateServerSetting{"Update", "UpdateServer", kPublisherSite};
constexpr TextSetting kDownloadServerSetting{"Update", "DownloadServer", kPublisherSite};
constexpr qint64 kMaxTokenFileBytes = 1024;
constexpr int kMaxRedirects = 5;

// A part of a version as a decimal digit string without leading zeros; "" stands for 0 and for
// anything that is not a number, so that parts of any length compare without overflow.
QString numericPart(const QString& part)
{
    for (const QChar c : part)
        if (c < u'0' || c > u'9')
            return {};
    qsizetype first = 0;
    while (first < part.size() && part[first] == u'0')
        ++first;
    return part.mid(first);
}

QStringList versionParts(const QString& version)
{
    QStringList parts;
    QString current;
    bool partOpen = false;
    for (const QChar c : version) {
        if (c == u'.') {
            parts.append(current);
            current.clear();
            partOpen = true;
        } else if (c.unicode() >= 1 && c.unicode() <= 32) {
            if (partOpen)
                parts.append(current);
            current.clear();
            partOpen = false;
        } else {
            current.append(c);
            partOpen = true;
        }
    }
    if (partOpen)
        parts.append(current);
    return parts;
}

int compareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = QString::compare(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

// An https URL with a host, reduced to its origin and path: no user name or password (they would
// travel as credentials of their own), no query or fragment.
std::optional<QUrl> httpsBase(const QUrl& base)
{
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty())
        return std::nullopt;
    QUrl clean;
    clean.setScheme(base.scheme());
    clean.setHost(base.host());
    clean.setPort(base.port());
    clean.setPath(base.path().endsWith(u'/') ? base.path() : base.path() + u'/');
    return clean;
}

QString quorstelSettingsFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Marlivox/Quorstel/");
}

}  // namespace

int VersionCompare(const QString& a, const QString& b)
{
    const QStringList partsA = versionParts(a);
    const QStringList partsB = versionParts(b);
    const qsizetype count = std::max(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int order = compareNumbers(numericPart(partsA.value(i)), numericPart(partsB.value(i)));
        if (order != 0)
            return order;
    }
    return 0;
}

bool isPlainVersion(const QString& text)
{
    if (text.isEmpty())
        return false;
    bool digitBefore = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digitBefore = true;
        } else if (c == u'.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

std::optional<QString> publishedVersionOf(const QByteArray& document)
{
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement())
        return std::nullopt;
    std::optional<QString> version;
    while (xml.readNextStartElement()) {
        if (!version && xml.name() == QLatin1String("version"))
            version = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        else
            xml.skipCurrentElement();
    }
    // The whole body must be well-formed, not just the part before the element.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError() || !version || !isPlainVersion(*version))
        return std::nullopt;
    return version;
}

const UpdateProductFacts& updateProductFacts(UpdateProduct product)
{
    static const UpdateProductFacts quorstel{QStringLiteral("/downloads/NIST/Quorstel_version.xml"),
                                             QStringLiteral("Quorstel"),
                                             QStringLiteral("index.php?page=download_quorstel")};
    static const UpdateProductFacts glimmerset{QStringLiteral("/downloads/WSQ/Glimmerset_version.xml"),
                                               QStringLiteral("Glimmerset"),
                                               QStringLiteral("index.php?page=download_glimmerset")};
    return product == UpdateProduct::Quorstel ? quorstel : glimmerset;
}

QByteArray updateUserAgent(UpdateProduct product)
{
    return (updateProductFacts(product).productName + u'/' + productVersion() + QStringLiteral(" (Linux; ") +
            QSysInfo::buildCpuArchitecture() + u')')
        .toLatin1();
}

QString updateTokenPath()
{
    const QString folder = quorstelSettingsFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("update_token");
}

QByteArray readUpdateToken(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    constexpr QFile::Permissions othersMayTouch = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (!info.isFile() || (info.permissions() & othersMayTouch) || info.ownerId() != ::getuid())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.read(kMaxTokenFileBytes + 1);
    if (content.size() > kMaxTokenFileBytes)
        return {};
    const qsizetype lineEnd = content.indexOf('\n');
    const QByteArray token = (lineEnd < 0 ? content : content.left(lineEnd)).trimmed();
    for (const char c : token)
        if (c < 0x21 || c > 0x7e)
            return {};
    return token;
}

UpdateServerSettings userUpdateServerSettings()
{
    UpdateServerSettings settings;
    const QString folder = quorstelSettingsFolder();
    const record_library::IniFile ini(folder.isEmpty() ? QString() : folder + QStringLiteral("Quorstel.ini"));
    settings.updateServer = QUrl(readSetting(ini, kUpdateServerSetting));
    settings.downloadServer = QUrl(readSetting(ini, kDownloadServerSetting));
    settings.token = readUpdateToken(updateTokenPath());
    return settings;
}

QUrl updateRequestUrl(const UpdateServerSettings& settings, UpdateProduct product)
{
    std::optional<QUrl> base = httpsBase(settings.updateServer);
    if (!base)
        return {};
    base->setPath(updateProductFacts(product).requestPath);
    return *base;
}

QUrl downloadPageUrl(const UpdateServerSettings& settings, UpdateProduct product)
{
    const std::optional<QUrl> base = httpsBase(settings.downloadServer);
    return base ? base->resolved(QUrl(updateProductFacts(product).downloadPage)) : QUrl();
}

QString updateErrorText() { return QStringLiteral("Error: unable to get latest version information from server."); }

// --- the fetch ----------------------------------------------------------------------------------

UpdateFetch::UpdateFetch(UpdateProduct product, UpdateServerSettings settings, QObject* parent)
    : QObject(parent), product_(product), settings_(std::move(settings))
{
}

UpdateFetch::~UpdateFetch() = default;

void UpdateFetch::start()
{
    requestUrl_ = updateRequestUrl(settings_, product_);
    if (!requestUrl_.isValid()) {
        QMetaObject::invokeMethod(this, &UpdateFetch::fail, Qt::QueuedConnection);
        return;
    }

    QSslConfiguration tls = settings_.tls;
    tls.setBackendConfiguration({});  // raw OpenSSL options could lower the protocol floor again
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);

    QNetworkRequest request(requestUrl_);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(settings_.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader, updateUserAgent(product_));
    request.setRawHeader("Accept", "application/octet-stream");
    if (!settings_.token.isEmpty())
        request.setRawHeader("Authorization", "token " + settings_.token);

    overallTimer_ = new QTimer(this);
    overallTimer_->setSingleShot(true);
    connect(overallTimer_, &QTimer::timeout, this, &UpdateFetch::fail);
    overallTimer_->start(settings_.overallTimeoutMs);

    manager_ = new QNetworkAccessManager(this);
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateFetch::readBody);
    connect(reply_, &QNetworkReply::finished, this, &UpdateFetch::replyFinished);
}

void UpdateFetch::readBody()
{
    if (done_ || !reply_ || !reply_->isOpen())
        return;
    // One byte past the cap is enough to know the body is too large.
    body_ += reply_->read(settings_.maxBodyBytes - body_.size() + 1);
    if (body_.size() > settings_.maxBodyBytes)
        fail();
}

void UpdateFetch::replyFinished()
{
    readBody();
    if (done_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The redirect policy already keeps to the origin; the final URL is checked all the same.
    if (reply_->error() != QNetworkReply::NoError || status != 200 || !sameOrigin(reply_->url(), requestUrl_))
        return fail();
    const std::optional<QString> published = publishedVersionOf(body_);
    if (!published)
        return fail();
    UpdateResult result;
    result.publishedVersion = published->contains(u'.') ? *published : *published + u'.';
    result.outcome = VersionCompare(productVersion(), result.publishedVersion) < 0
                         ? UpdateResult::Outcome::NewerAvailable
                         : UpdateResult::Outcome::UpToDate;
    finish(result);
}

void UpdateFetch::finish(UpdateResult result)
{
    if (done_)
        return;
    done_ = true;
    if (overallTimer_)
        overallTimer_->stop();
    if (reply_) {
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    emit finished(result);
}

// --- the check with its dialogs -----------------------------------------------------------------

UpdateCheck::UpdateCheck(UpdateProduct product, QWidget* window, QAction* menuItem, MessageBoxes& messages,
                         UpdateServerSettings settings, UrlOpener openUrl)
    : QObject(window),
      product_(product),
      window_(window),
      menuItem_(menuItem),
      messages_(messages),
      downloadPage_(downloadPageUrl(settings, product)),
      openUrl_(std::move(openUrl))
{
    fetch_ = new UpdateFetch(product, std::move(settings), this);
    connect(fetch_, &UpdateFetch::finished, this, &UpdateCheck::tell);
}

UpdateCheck::~UpdateCheck()
{
    if (menuItem_)
        menuItem_->setEnabled(true);
}

void UpdateCheck::start()
{
    if (menuItem_)
        menuItem_->setEnabled(false);
    waitCursor_ = std::make_unique<WaitCursor>();
    fetch_->start();
}

void UpdateCheck::tell(const UpdateResult& result)
{
    waitCursor_.reset();
    if (menuItem_)
        menuItem_->setEnabled(true);

    MessageRequest request;
    request.parent = window_;
    switch (result.outcome) {
    case UpdateResult::Outcome::UpToDate:
        request.placement = MessageRequest::Placement::Centred;
        request.icon = QMessageBox::Information;
        request.text = QStringLiteral("You have the latest version of \"%1\".").arg(updateProductFacts(product_).productName);
        messages_.show(request);
        break;
    case UpdateResult::Outcome::NewerAvailable:
        request.placement = MessageRequest::Placement::Centred;
        request.icon = QMessageBox::Information;
        request.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        request.text = QStringLiteral("Newer version ") + result.publishedVersion +
                       QStringLiteral(" is available for download\r\nPress OK to download the installer");
        if (messages_.show(request) == QMessageBox::Ok && downloadPage_.isValid() && openUrl_)
            openUrl_(downloadPage_);
        break;
    case UpdateResult::Outcome::Failed:
        request.icon = QMessageBox::Critical;
        request.text = updateErrorText();
        messages_.show(request);
        break;
    }
    emit done();
}

UpdateCheck* checkForUpdates(UpdateProduct product, QWidget* window, QAction* menuItem, MessageBoxes& messages)
{
    auto* check = new UpdateCheck(product, window, menuItem, messages, userUpdateServerSettings(),
                                  [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    QObject::connect(check, &UpdateCheck::done, check, &QObject::deleteLater);
    check->start();
    return check;
}

}  // namespace window_support
