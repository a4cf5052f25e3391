#pragma once
// Built by the vehicle preview; its unit is pages/preview/preview_photo.cpp, and it has
// a header of its own for the tests that look for it.

#include <QImage>
#include <QString>
#include <QWidget>

namespace sardel {
class NetworkImage;
}

namespace korvo {

// The photo card: the cached file, or the network photo over the app's mark
// until it arrives; drawn with rounded corners.
class PreviewPhoto final : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPhoto(QWidget *parent = nullptr);

    void showFile(const QString &path);
    void showUrl(const QString &url);
    // The cached file on show, or empty.
    QString file() const { return m_file; }
    QString url() const;
    // The picture drawn over the mark: the file's or the loaded one; null while none.
    QImage picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_file;
    QImage m_picture;
    QImage m_mark;
    qreal m_opacity = 1;
    sardel::NetworkImage *m_loader;
};

} // namespace korvo
