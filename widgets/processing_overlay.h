#pragma once
// The busy cover: the whole window under black at 50 % opacity with a white
// circle holding an activity spinner and, below it, the caption in white.
//
// The widget itself takes no room: give it a parent anywhere in a screen's
// content, outside any layout (a layout would still count spacing for it). While
// it is shown, its cover lies over the whole top-level window and follows the
// window's size: on a screen of the screen stack it lies over the stack, which
// fills the window, and under every dialog, so a dialog opened meanwhile takes
// the clicks. It goes when the widget is hidden or deleted, so a rebuilt
// screen does not leave an old cover behind.

#include <QPointer>
#include <QWidget>

namespace korvo {

class ProcessingOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProcessingOverlay)

public:
    explicit ProcessingOverlay(const QString &caption, QWidget *parent = nullptr);
    ~ProcessingOverlay() override;

    QString caption() const { return m_caption; }
    // The cover over the window while shown, null otherwise.
    QWidget *cover() const;

    static constexpr int kCircleDiameter = 36;
    static constexpr int kSpinnerRadius = 10;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    enum class Removal { Now, Later };
    void detach(Removal removal = Removal::Now);

    QString m_caption;
    QPointer<QWidget> m_cover;
    QPointer<QWidget> m_window;
};

} // namespace korvo
