#pragma once
// An alert dialog: the title, an icon above the message and one action. Shown
// with sardel::Navigator::showDialog. The standard look keeps the content as
// small as it fits; the other look spreads icon and message over a content
// area 180 high. The dialog's height is its content's at the width it gets.

#include "widgets/icon_glyph.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace korvo {

class PlatformAwareDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlatformAwareDialog)

public:
    // The dialog takes `action` over.
    PlatformAwareDialog(const QString &title, const QString &message, QWidget *action, const IconGlyph &icon,
                        const QColor &iconColour, bool standardLook = true, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *iconLabel() const { return m_icon; }
    QLabel *messageLabel() const { return m_message; }
    QWidget *action() const { return m_action; }
    QWidget *contentArea() const { return m_content; }

    static constexpr int kIconSize = 60;
    static constexpr int kIconGap = 10;
    static constexpr int kSpreadContentHeight = 180;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_icon;
    QLabel *m_message;
    QWidget *m_action;
    QWidget *m_content;
};

} // namespace korvo
