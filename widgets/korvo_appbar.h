#pragma once
// The app bar of the screens: the title centred in the brand blue and a back
// arrow. With `onClose` the arrow (the thin iOS-style one) calls it; without,
// the usual back arrow shows whenever the screen can go back, and goes back.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace sardel {
class Navigator;
}

namespace korvo {

// A glyph of the icon font as a flat button.
class IconButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconButton)

public:
    IconButton(char32_t codePoint, int iconSize, const QColor &colour, QWidget *parent = nullptr);

    char32_t codePoint() const { return m_codePoint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_codePoint;
    int m_iconSize;
    QColor m_colour;
};

class KorvoAppBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KorvoAppBar)

public:
    KorvoAppBar(QWidget *context, const QString &title, std::function<void()> onClose, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    IconButton *backButton() const { return m_back; }

    QSize sizeHint() const override;

    static constexpr int kHeight = 56;
    static constexpr int kLeadingWidth = 56;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void watchNavigator();
    void refreshBackButton();
    void placeChildren();

    QPointer<QWidget> m_context;
    std::function<void()> m_onClose;
    QLabel *m_title;
    IconButton *m_back;
    QPointer<sardel::Navigator> m_watched;
};

QWidget *buildKorvoAppbar(QWidget *context, QString title, std::function<void()> onClose = {});

} // namespace korvo
