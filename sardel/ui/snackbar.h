#pragma once
// Snackbars shown one at a time at the bottom of the window; later ones wait.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <optional>

namespace sardel {

struct SnackbarOptions
{
    QString title;
    QString message;
    // An icon glyph and the icon font it is drawn from; empty for none.
    QString icon;
    QString iconFamily;
    // The icon's colour; none draws it in the foreground colour.
    std::optional<QColor> iconColor;
    // A turning progress indicator at the trailing end, for a snackbar that
    // stands for work under way.
    bool progress = false;
    QColor background = QColor(0xFF303030);
    QColor foreground = Qt::white;
    // Shown for this long; nothing means until it is closed.
    std::optional<int> durationMs = 4000;
    // Slide in and out.
    int animationMs = 250;
    bool floating = true;
    bool swipeToDismiss = true;
};

class SnackbarLayer final : public QWidget
{
    Q_OBJECT
public:
    explicit SnackbarLayer(QWidget *parent);
    static SnackbarLayer *root();
    static void setRoot(SnackbarLayer *layer);

    // Queues a snackbar; it shows when those before it have closed.
    int show(const SnackbarOptions &options);
    bool isShowing() const { return m_current.has_value(); }
    // Showing or waiting.
    bool hasSnackbars() const { return m_current.has_value() || !m_queue.empty(); }
    int queued() const { return int(m_queue.size()); }
    std::optional<SnackbarOptions> current() const;
    // Closes the showing one; the next waits for its slide-out.
    void closeCurrent();
    // Closes the showing one and drops the waiting ones.
    void clear();

Q_SIGNALS:
    void shown(int id);
    void closed(int id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        int id;
        SnackbarOptions options;
    };
    void showNext();
    void place();

    std::deque<Entry> m_queue;
    std::optional<Entry> m_current;
    QPointer<QWidget> m_widget;
    int m_nextId = 1;
    bool m_switching = false;
    int m_pressX = -1;
};

} // namespace sardel
