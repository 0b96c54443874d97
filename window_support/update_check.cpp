#include "window_support/update_check.h"

#include "window_support/system_facts.h"
#include "window_support/user_prompts.h"
#include "window_support/wait_cursor.h"

#include <QAction>
#include <QDesktopServices>
#include <QSet>
#include <QSysInfo>
#include <QWidget>
#include <QXmlStreamReader>

#include <algorithm>

namespace window_support {

namespace {

bool endsPart(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// The parts of a version: runs of characters other than "." and codes 1 to 32. Those characters
// end a part; a "." after a part or after another "." (blanks between or not) starts the next
// one, so that ".." and a final "." give an empty part.
QStringList versionParts(const QString& version)
{
    QStringList parts;
    const qsizetype size = version.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < size && endsPart(version[i]))
            ++i;
    };
    skipBlanks();
    while (i < size) {
        const qsizetype first = i;
        while (i < size && version[i] != u'.' && !endsPart(version[i]))
            ++i;
        parts.append(version.mid(first, i - first));
        skipBlanks();
        if (i < size && version[i] == u'.') {
            if (i + 1 == size)
                parts.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return parts;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A part as the integer it begins with: its sign and its leading decimal digits without leading
// zeros (none for 0), so that parts of any length compare without overflow. What follows the
// digits is a release's suffix and does not count ("4-beta" is 4, so 5.4-beta is newer than 5.3);
// a part that does not begin with an integer is 0.
struct PartValue {
    bool negative = false;
    QStringView digits;
};

PartValue valueOf(QStringView part)
{
    bool negative = false;
    if (part.startsWith(u'+') || part.startsWith(u'-')) {
        negative = part.front() == u'-';
        part = part.mid(1);
    }
    qsizetype digitCount = 0;
    while (digitCount < part.size() && isDigit(part[digitCount]))
        ++digitCount;
    part = part.first(digitCount);
    while (!part.isEmpty() && part.front() == u'0')
        part = part.mid(1);
    return part.isEmpty() ? PartValue{} : PartValue{negative, part};
}

int compareValues(const PartValue& a, const PartValue& b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int magnitude = 0;
    if (a.digits.size() != b.digits.size())
        magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
    else if (const int order = a.digits.compare(b.digits); order != 0)
        magnitude = order < 0 ? -1 : 1;
    return a.negative ? -magnitude : magnitude;
}

// The characters of codes 1 to 32 around the text taken away; they belong to no part.
QString withoutBlanksAround(const QString& text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && endsPart(text[first]))
        ++first;
    while (end > first && endsPart(text[end - 1]))
        --end;
    return text.mid(first, end - first);
}

// What a published version may hold: ASCII letters, digits, dots, '+' and '-'. Anything else
// (blanks within, markup, controls, bidi and format characters) has no place in a version and could
// only put the server's own words into the user's box.
bool isVersionCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isDigit(c) || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'.' || u == u'+' ||
           u == u'-';
}

QString withDot(const QString& version) { return version.contains(u'.') ? version : version + u'.'; }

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

// Each reason to ignore or leave alone a settings or token file is told once per program run.
QSet<QString>& toldNotices()
{
    static QSet<QString> told;
    return told;
}

void showUpdateBox(MessageBoxes& messages, QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    MessageRequest request;
    request.parent = parent;
    request.icon = icon;
    request.caption = updateBoxTitle();
    request.text = text;
    messages.show(request);
}

}  // namespace

int VersionCompare(const QString& a, const QString& b)
{
    const QStringList partsA = versionParts(a);
    const QStringList partsB = versionParts(b);
    const qsizetype count = std::max(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int order = compareValues(valueOf(partsA.value(i)), valueOf(partsB.value(i)));
        if (order != 0)
            return order;
    }
    return 0;
}

std::optional<QString> publishedVersionOf(const QByteArray& document)
{
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement())
        return std::nullopt;
    std::optional<QString> version;
    while (xml.readNextStartElement()) {
        // The name as the document writes it: "version" under whatever default namespace the root
        // declares, but not a prefixed element of another vocabulary that is also called so.
        if (!version && xml.qualifiedName() == QLatin1String("version"))
            version = withoutBlanksAround(xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement));
        else
            xml.skipCurrentElement();
    }
    // The whole body must be well-formed, not just the part before the element.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError() || !version || version->isEmpty() || version->size() > kMaxPublishedVersionLength ||
        !std::all_of(version->cbegin(), version->cend(), isVersionCharacter) ||
        std::none_of(version->cbegin(), version->cend(), isDigit))
        return std::nullopt;
    return version;
}

UpdateResult updateResultOf(const QByteArray& document, const QString& ownVersion)
{
    const std::optional<QString> published = publishedVersionOf(document);
    if (!published)
        return {};
    UpdateResult result;
    result.publishedVersion = withDot(*published);
    result.outcome = VersionCompare(withDot(ownVersion), result.publishedVersion) < 0
                         ? UpdateResult::Outcome::NewerAvailable
                         : UpdateResult::Outcome::UpToDate;
    return result;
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

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

QString updateErrorText() { return QStringLiteral("Error: unable to get latest version information from server."); }

QString updateBoxTitle() { return QStringLiteral("Quorstel"); }

QString newerVersionText(const QString& publishedVersion)
{
    return QStringLiteral("Newer version ") + publishedVersion +
           QStringLiteral(" is available for download\r\nPress OK to download the installer");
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
      downloadNotice_(downloadServerNotice(settings.downloadServerWritten.value_or(settings.downloadServer.toString()))),
      tokenNotice_(settings.tokenNotice),
      settingsNotice_(settings.settingsNotice),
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
    windowShownAtStart_ = window_ && window_->isVisible();
    fetch_->start();
}

// The viewer window is hidden, not destroyed, when the user closes it.
bool UpdateCheck::windowClosed() const { return !window_ || (windowShownAtStart_ && !window_->isVisible()); }

void UpdateCheck::tell(const UpdateResult& result)
{
    waitCursor_.reset();
    if (menuItem_)
        menuItem_->setEnabled(true);
    if (windowClosed()) {
        emit done();
        return;
    }

    for (const QString& notice : {settingsNotice_, tokenNotice_})
        warnOncePerRun(messages_, window_, notice);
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
        request.text = newerVersionText(result.publishedVersion);
        if (messages_.show(request) != QMessageBox::Ok)
            break;
        if (!downloadPage_.isValid())
            notify(QMessageBox::Warning, downloadNotice_);
        else if (openUrl_)
            openUrl_(downloadPage_);
        break;
    case UpdateResult::Outcome::Failed:
        notify(QMessageBox::Critical, updateErrorText());
        break;
    }
    emit done();
}

void UpdateCheck::notify(QMessageBox::Icon icon, const QString& text) { showUpdateBox(messages_, window_, icon, text); }

void warnOncePerRun(MessageBoxes& messages, QWidget* parent, const QString& notice)
{
    if (notice.isEmpty() || toldNotices().contains(notice))
        return;
    toldNotices().insert(notice);
    showUpdateBox(messages, parent, QMessageBox::Warning, notice);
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
