// The update server's answer as bytes: its head, its body and where a redirect leads. Nothing here
// touches a socket or a widget, so that any bytes can be fed to it.

#include "window_support/update_check.h"

#include <algorithm>

namespace window_support {

namespace {

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Where the head ends without its blank line (the index of the "\n" that ends its last line), with
// `bodyStart` set past the blank line; -1 when it has not ended yet. The search starts a few bytes
// before `from`, so that a head that comes byte by byte is searched once.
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

}  // namespace

UpdateResponseReader::UpdateResponseReader(qint64 maxHeadBytes, qint64 maxBodyBytes)
    : maxHeadBytes_(maxHeadBytes), maxBodyBytes_(maxBodyBytes)
{
}

qint64 UpdateResponseReader::wanted() const
{
    if (step_ != Step::More)
        return 0;
    return headComplete_ ? maxBodyBytes_ - body_.size() + 1 : maxHeadBytes_ - head_.size() + 1;
}

UpdateResponseReader::Step UpdateResponseReader::take(const QByteArray& bytes)
{
    if (step_ != Step::More)
        return step_;
    if (!headComplete_) {
        const qsizetype searched = head_.size();
        head_ += bytes;
        qsizetype bodyStart = 0;
        const qsizetype end = headEnd(head_, searched, bodyStart);
        if (end < 0 ? head_.size() > maxHeadBytes_ : bodyStart > maxHeadBytes_)
            return step_ = Step::Failed;
        if (end < 0)
            return step_;
        body_ = head_.mid(bodyStart);
        head_.truncate(end);
        headComplete_ = true;
        if (takeHead() != Step::More)
            return step_;
    } else {
        body_ += bytes;
    }
    // The length cuts first: bytes past it are no part of the body, however many came in one read
    // (the length was checked against the cap).
    if (contentLength_ && body_.size() >= *contentLength_) {
        body_.truncate(*contentLength_);
        return step_ = Step::Body;
    }
    if (body_.size() > maxBodyBytes_)
        return step_ = Step::Failed;
    return step_;
}

UpdateResponseReader::Step UpdateResponseReader::takeHead()
{
    const std::optional<ResponseHead> head = parseHead(head_);
    if (head && isRedirect(head->status)) {
        location_ = head->location;
        return step_ = Step::Redirect;
    }
    // Without "Accept-Encoding" and in HTTP/1.0 the body must come as it is.
    if (!head || head->status != 200 || head->transferCoded ||
        (head->contentLength && *head->contentLength > maxBodyBytes_))
        return step_ = Step::Failed;
    contentLength_ = head->contentLength;
    return step_;
}

UpdateResponseReader::Step UpdateResponseReader::ended()
{
    if (step_ != Step::More)
        return step_;
    // Without a length the close ends the body; with one, a shorter body is cut off.
    if (!headComplete_ || (contentLength_ && body_.size() < *contentLength_))
        return step_ = Step::Failed;
    return step_ = Step::Body;
}

QUrl redirectTarget(const QUrl& current, const QUrl& first, const QByteArray& location)
{
    if (location.isEmpty())
        return {};
    QUrl target = current.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (!target.isValid() || !sameOrigin(target, first))
        return {};
    target.setUserInfo({});
    target.setFragment({});
    return target;
}

QByteArray requestTarget(const QUrl& url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    return target.isEmpty() ? QByteArray("/") : target;
}

}  // namespace window_support
