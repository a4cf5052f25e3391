#pragma once
// The confirmation of an account deletion: an action sheet rising from the
// bottom with the question and the actions "Yes" (red) and "No". Shown with
// sardel::Navigator::showDialog; it closes with true ("Yes") or false ("No"),
// and a press beside it dismisses it without a value.

#include <QPointer>
#include <QWidget>

namespace sardel {
class Navigator;
}

namespace korvo {

class DeleteAccountSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeleteAccountSheet)

public:
    explicit DeleteAccountSheet(sardel::Navigator *navigator, QWidget *parent = nullptr);

    QWidget *panel() const { return m_panel; }

    static constexpr int kMaxWidth = 560;

    QSize sizeHint() const override;
    // Its height is the screen stack's, whatever the wrapped question needs.
    bool hasHeightForWidth() const override { return false; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void close(bool confirmed);

    QPointer<sardel::Navigator> m_navigator;
    QWidget *m_panel;
};

} // namespace korvo
