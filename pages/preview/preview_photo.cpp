#include "pages/preview/preview_photo.h"

#include "pages/preview/preview_style.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/network_image.h"

#include <QPainter>
#include <QPainterPath>

namespace korvo {

PreviewPhoto::PreviewPhoto(QWidget *parent)
    : QWidget(parent)
    , m_loader(new sardel::NetworkImage(this))
{
    setObjectName(QStringLiteral("photoCard"));
    setFixedSize(preview::kPhotoWidth, preview::kPhotoHeight);
    m_mark = sardel::readImageFile(sardel::AppHost::assetPath(QStringLiteral("images/mainLogo.png")));
    // The loader only fetches; the card draws the picture with its round corners.
    m_loader->hide();
    m_loader->setFadeDuration(0);
    connect(m_loader, &sardel::NetworkImage::statusChanged, this, [this](sardel::NetworkImage::Status status) {
        if (status != sardel::NetworkImage::Status::Loaded || !m_file.isEmpty())
            return;
        m_picture = m_loader->image();
        m_opacity = 0;
        sardel::Animation::once(this, 0, 1, 300, QEasingCurve::Linear, [this](double value) {
            m_opacity = value;
            update();
        });
    });
}

void PreviewPhoto::showFile(const QString &path)
{
    if (path == m_file)
        return;
    QImage picture(path);
    if (picture.isNull())
        return;
    m_file = path;
    m_picture = std::move(picture);
    m_opacity = 1;
    update();
}

void PreviewPhoto::showUrl(const QString &url)
{
    if (!m_file.isEmpty())
        return;
    m_loader->setUrl(url);
}

QString PreviewPhoto::url() const
{
    return m_loader->url();
}

void PreviewPhoto::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), preview::kPhotoRadius, preview::kPhotoRadius);
    // A light tint, so the card stands out of the white page before its photo comes.
    painter.fillPath(shape, QColor(0xFFE8F1F8));
    painter.setClipPath(shape);
    if ((m_picture.isNull() || m_opacity < 1) && !m_mark.isNull()) {
        // The mark, fitted inside, while no photo has come (loading, or none
        // came) and until the one that came has faded in.
        const QSizeF room = QSizeF(size()) * 0.6;
        const QSizeF mark = QSizeF(m_mark.size()).scaled(room, Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF((width() - mark.width()) / 2, (height() - mark.height()) / 2), mark), m_mark);
    }
    if (m_picture.isNull())
        return;
    // Covering the card, the overflow cut off.
    const QSizeF covered = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    painter.setOpacity(m_opacity);
    painter.drawImage(QRectF(QPointF((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered),
                      m_picture);
}

} // namespace korvo
