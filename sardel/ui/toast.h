#pragma once
// Short text toasts over every screen, each closed by its own timer.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace sardel {

class ToastLayer final : public QWidget
{
    Q_OBJECT
public:
    explicit ToastLayer(QWidget *parent);
    static ToastLayer *root();
    static void setRoot(ToastLayer *layer);

    void show(const QString &text, const QColor &background, int durationMs = 3000);
    // The texts on screen now, oldest first.
    QStringList showing() const;
    QColor backgroundOf(int index) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QList<QPointer<QWidget>> m_toasts;
};

} // namespace sardel
