/*
 * Shows a picture fetched over http or https. setUrl drops any earlier request and starts a new
 * one through the process-wide request starter, and finished decodes the reply into m_loaded. The
 * status goes from Idle to Loading, then to Loaded or Failed, through setStatus, which signals
 * only on a change. paintEvent uses the status to choose among the placeholder, the loaded picture
 * and the fallback, fading the loaded one in as m_fade rises from 0 to 1. Placeholder and fallback
 * assets come from loadAsset.
 */
#include "sardel/ui/network_image.h"

#include "sardel/ui/animation.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/picture_requests.h"

#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

namespace sardel {

namespace {

// Scales `natural` into `bounds` and centres it. For example, a 200x100 picture in 100x100 bounds
// becomes 100x50 at y=25 with Contain, and 200x100 at x=-50 with Cover. An empty natural size,
// such as an SVG with no default size, simply fills the bounds.
QRectF fitted(const QSizeF &natural, const QRectF &bounds, NetworkImage::Fit fit)
{
    if (fit == NetworkImage::Fit::Fill || natural.isEmpty())
        return bounds;
    const QSizeF size = natural.scaled(bounds.size(), fit == NetworkImage::Fit::Contain ? Qt::KeepAspectRatio
                                                                                         : Qt::KeepAspectRatioByExpanding);
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

NetworkImage::NetworkImage(QWidget *parent)
    : QWidget(parent)
{
}

NetworkImage::~NetworkImage()
{
    // Aborting and disconnecting first keeps a reply that finishes later from calling into a
    // widget that is gone.
    cancel();
}

void NetworkImage::setRequestStarter(RequestStarter start)
{
    pictureRequestStarter() = std::move(start);
}

bool NetworkImage::hasRequestStarter()
{
    return bool(pictureRequestStarter());
}

NetworkImage::Picture NetworkImage::loadAsset(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QString path = AppHost::assetPath(name);
    Picture picture;
    if (name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        auto svg = std::make_shared<QSvgRenderer>(path);
        if (svg->isValid())
            picture.svg = std::move(svg);
    } else {
        // Many pictures show the same asset (a page of cards, each with the logo
        // as placeholder): decode each file once; the image data is shared.
        static QHash<QString, QImage> decoded;
        // The cache is keyed by resolved path and shared by every NetworkImage, and only
        // successful reads are stored. A file that fails to read is tried again on the next call.
        const auto found = decoded.constFind(path);
        if (found != decoded.constEnd()) {
            picture.image = *found;
        } else {
            // Painted in the format the painter draws without converting each time.
            picture.image = readImageFile(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (!picture.image.isNull())
                decoded.insert(path, picture.image);
        }
    }
    if (picture.isNull())
        qWarning("The picture %s cannot be read", qPrintable(path));
    return picture;
}

void NetworkImage::setPlaceholder(const QString &assetName)
{
    m_placeholder = loadAsset(assetName);
    update();
}

void NetworkImage::setFallback(const QString &assetName)
{
    m_fallback = loadAsset(assetName);
    update();
}

void NetworkImage::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void NetworkImage::setUrl(const QString &url)
{
    // Only an Idle widget loads the same address again; after a failure, the same url is not
    // retried.
    if (url == m_url && m_status != Status::Idle)
        return;
    cancel();
    if (m_fadeAnimation)
        m_fadeAnimation->stop();
    m_url = url;
    // Clearing the old picture and its fade makes the next paint show the placeholder while the
    // new load runs.
    m_loaded = {};
    m_fade = 0;
    const QUrl address(url);
    const bool web = address.isValid() && (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"));
    if (web && !pictureRequestStarter())
        qWarning("No request starter is set for pictures");
    if (web && pictureRequestStarter())
        m_reply = pictureRequestStarter()(address);
    // The reply stays null for a non-web address, when no starter is set, or when the starter
    // returns null; each of these fails at once.
    if (!m_reply) {
        setStatus(Status::Failed);
        update();
        return;
    }
    connect(m_reply, &QNetworkReply::finished, this, &NetworkImage::finished);
    setStatus(Status::Loading);
    update();
}

void NetworkImage::cancel()
{
    if (!m_reply)
        return;
    // m_reply is cleared and the reply disconnected before abort, since abort can emit finished.
    // Without this, finished would handle the aborted reply.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void NetworkImage::finished()
{
    // A null reply means the load was cancelled after finished was queued, so there is nothing to
    // read.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    // Only status 200 counts as success; any other code, even one with a body, ends in Failed.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status == 200)
        image = QImage::fromData(reply->readAll());
    if (image.isNull()) {
        setStatus(Status::Failed);
        update();
        return;
    }
    m_loaded.image = std::move(image);
    if (m_fadeAnimation)
        m_fadeAnimation->stop();
    // A zero or negative duration shows the picture fully at once, with no animation.
    if (m_fadeMs <= 0) {
        m_fade = 1;
    } else {
        m_fade = 0;
        m_fadeAnimation = Animation::once(this, 0, 1, m_fadeMs, QEasingCurve::Linear, [this](double value) {
            m_fade = value;
            update();
        });
    }
    setStatus(Status::Loaded);
    update();
}

void NetworkImage::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

void NetworkImage::draw(QPainter &painter, const Picture &picture, qreal opacity) const
{
    // A null picture or zero opacity draws nothing and touches no painter state.
    if (picture.isNull() || opacity <= 0)
        return;
    const QRectF bounds = rect();
    painter.save();
    // The clip matters for Cover, whose fitted rectangle can reach past the widget.
    painter.setClipRect(bounds);
    painter.setOpacity(opacity);
    if (picture.svg) {
        picture.svg->render(&painter, fitted(picture.svg->defaultSize(), bounds, m_fit));
    } else {
        painter.drawImage(fitted(picture.image.size(), bounds, m_fit), picture.image);
    }
    painter.restore();
}

void NetworkImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (m_status) {
    case Status::Idle:
    case Status::Loading:
        draw(painter, m_placeholder, 1);
        break;
    case Status::Loaded:
        // The placeholder stays under the picture until it has faded in.
        if (m_fade < 1)
            draw(painter, m_placeholder, 1);
        draw(painter, m_loaded, m_fade);
        break;
    case Status::Failed:
        // Without a fallback, a failed load keeps showing the placeholder.
        draw(painter, m_fallback.isNull() ? m_placeholder : m_fallback, 1);
        break;
    }
}

} // namespace sardel
