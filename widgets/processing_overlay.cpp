#include "widgets/processing_overlay.h"

#include "sardel/ui/navigator.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace korvo {

namespace {

constexpr int kTicks = 8;
namespace KORVO_UNIT {
constexpr int kTurnMs = 1000;
} // namespace KORVO_UNIT
constexpr int kCaptionGap = 10;

class Cover final : public QWidget
{
public:
    Cover(const QString &caption, QWidget *window)
        : QWidget(window)
        , m_caption(caption)
        , m_ticker(new QTimer(this))
    {
        setFont(InterText::fontFor());
        m_ticker->setInterval(1000 / 30);
        connect(m_ticker, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_clock.start();
        m_ticker->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 128));

        const QFontMetrics metrics(font());
        const int captionHeight = m_caption.isEmpty() ? 0 : kCaptionGap + metrics.height();
        const int d = ProcessingOverlay::kCircleDiameter;
        const QPointF centre(width() / 2.0, (height() - captionHeight) / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, d / 2.0, d / 2.0);

        // The iOS-style activity spinner: ticks whose brightness runs round.
        const qreal r = ProcessingOverlay::kSpinnerRadius;
        const int lead = int(m_clock.elapsed() % KORVO_UNIT::kTurnMs) * kTicks / KORVO_UNIT::kTurnMs;
        for (int i = 0; i < kTicks; ++i) {
            // The leading tick is the brightest; the ones behind it fade out.
            const int age = (lead - i + kTicks) % kTicks;
            QColor tick = brandBlue();
            tick.setAlphaF(1.0 - 0.75 * age / (kTicks - 1));
            painter.save();
            painter.translate(centre);
            painter.rotate(360.0 * i / kTicks);
            painter.setBrush(tick);
            painter.drawRoundedRect(QRectF(-r / 9, -r, 2 * r / 9, r / 2), r / 9, r / 9);
            painter.restore();
        }

        if (!m_caption.isEmpty()) {
            painter.setPen(Qt::white);
            painter.setFont(font());
            const QRectF line(0, centre.y() + d / 2.0 + kCaptionGap, width(), metrics.height());
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, m_caption);
        }
    }
    // Nothing under the cover takes the pointer while it shows.
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}

private:
    QString m_caption;
    QTimer *m_ticker;
    QElapsedTimer m_clock;
};

} // namespace

ProcessingOverlay::ProcessingOverlay(const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ProcessingOverlay::~ProcessingOverlay()
{
    detach();
}

QWidget *ProcessingOverlay::cover() const
{
    return m_cover;
}

void ProcessingOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attach();
}

void ProcessingOverlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    detach(Removal::Later);
}

void ProcessingOverlay::attach()
{
    QWidget *top = window();
    if (top == this)
        return; // nothing to cover yet
    // On a screen of the screen stack the cover lies in the stack, under the
    // dialogs: a dialog opened while it shows takes the clicks. The stack
    // covers the whole window.
    sardel::Navigator *navigator = nullptr;
    for (QWidget *w = parentWidget(); w && !navigator; w = w->parentWidget())
        navigator = qobject_cast<sardel::Navigator *>(w);
    QWidget *host = navigator ? static_cast<QWidget *>(navigator) : top;
    if (m_cover && m_window == host)
        return;
    detach();
    m_window = host;
    m_cover = new Cover(m_caption, host);
    m_cover->setGeometry(host->rect());
    if (navigator) {
        navigator->addCover(m_cover);
    } else {
        host->installEventFilter(this);
        m_cover->raise();
    }
    m_cover->show();
}

void ProcessingOverlay::detach(Removal removal)
{
    if (m_window)
        m_window->removeEventFilter(this);
    // The cover is a child of the window. A hide event may come while the
    // window walks its children (as it closes), and deleting one of them then
    // leaves the walk a freed widget: from there the cover goes later.
    if (m_cover && removal == Removal::Later) {
        m_cover->hide();
        m_cover->deleteLater();
        m_cover = nullptr;
    }
    delete m_cover.data();
    m_window = nullptr;
}

bool ProcessingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && m_cover) {
        if (event->type() == QEvent::Resize)
            m_cover->setGeometry(m_window->rect());
        else if (event->type() == QEvent::ChildAdded)
            // Keeps the cover over what the window gains later (a new screen's layers).
            QTimer::singleShot(0, m_cover.data(), [cover = m_cover] {
                if (cover)
                    cover->raise();
            });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvo
