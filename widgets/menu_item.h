#pragma once
// One row of the account menu: the icon, then the title. An icon name with
// "chat" in it shows the chat icon in the brand blue; any other name shows the
// picture "images/svg/<name>.svg" at 28 x 28.

#include <QAbstractButton>
#include <QString>

#include <functional>

class QLabel;
class QSvgRenderer;

namespace korvo {

class MenuItem final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuItem)

public:
    MenuItem(const QString &title, const QString &iconName, std::function<void()> onTap, QWidget *parent = nullptr);

    // The chat glyph's label, null when the row shows a picture.
    QLabel *iconLabel() const { return m_iconLabel; }
    // The asset name of the picture ("images/svg/profile.svg"), empty for the chat icon.
    QString pictureName() const { return m_pictureName; }
    QLabel *titleLabel() const { return m_title; }

    static constexpr int kIconSize = 28;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_iconLabel = nullptr;
    QLabel *m_title = nullptr;
    QString m_pictureName;
};

// An SVG asset drawn at a fixed size.
class SvgPicture final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SvgPicture)

public:
    SvgPicture(const QString &assetName, QSize size, QWidget *parent = nullptr);
    bool isValid() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *m_renderer;
};

} // namespace korvo
