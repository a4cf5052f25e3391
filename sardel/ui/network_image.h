#pragma once
// A picture from the network: an asset placeholder shows while it loads, the
// loaded picture fades in over it, and an asset fallback shows when the load
// fails. Every picture is drawn scaled into the widget with one fit mode.

#include "sardel/ui/picture_requests.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QNetworkReply;
class QUrl;
class QPainter;
class QSvgRenderer;

namespace sardel {

class Animation;

class NetworkImage final : public QWidget
{
    Q_OBJECT
public:
    enum class Fit {
        Contain, // whole picture inside, aspect kept
        Cover,   // fills the widget, aspect kept, the overflow cut off
        Fill,    // stretched to the widget
    };
    enum class Status { Idle, Loading, Loaded, Failed };

    explicit NetworkImage(QWidget *parent = nullptr);
    ~NetworkImage() override;

    // The process's picture requests (sardel/ui/picture_requests.h).
    using RequestStarter = PictureRequestStarter;
    static void setRequestStarter(RequestStarter starter);
    static bool hasRequestStarter();

    // Asset names (PNG, JPEG or SVG) resolved in the app's asset folder.
    void setPlaceholder(const QString &assetName);
    void setFallback(const QString &assetName);
    void setFit(Fit fit);
    Fit fit() const { return m_fit; }
    void setFadeDuration(int ms) { m_fadeMs = ms; }
    int fadeDuration() const { return m_fadeMs; }

    // Loads `url` (http or https) unless it is the one already shown or loading.
    // An empty or unusable address fails at once, without a request.
    void setUrl(const QString &url);
    QString url() const { return m_url; }
    Status status() const { return m_status; }
    // The loaded picture; null until one has loaded.
    QImage image() const { return m_loaded.image; }
    // How far the loaded picture has faded in, 0 to 1.
    qreal fadeProgress() const { return m_fade; }

Q_SIGNALS:
    void statusChanged(sardel::NetworkImage::Status status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Picture
    {
        QImage image;
        std::shared_ptr<QSvgRenderer> svg;
        bool isNull() const { return image.isNull() && !svg; }
    };
    static Picture loadAsset(const QString &name);
    void draw(QPainter &painter, const Picture &picture, qreal opacity) const;
    void cancel();
    void finished();
    void setStatus(Status status);

    QString m_url;
    Status m_status = Status::Idle;
    Fit m_fit = Fit::Cover;
    int m_fadeMs = 300;
    qreal m_fade = 0;
    Picture m_placeholder;
    Picture m_fallback;
    Picture m_loaded;
    QPointer<QNetworkReply> m_reply;
    QPointer<Animation> m_fadeAnimation;
};

} // namespace sardel
