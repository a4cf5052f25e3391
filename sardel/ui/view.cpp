#include "sardel/ui/view.h"

#include "sardel/ui/focus.h"
#include "sardel/ui/translations.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace sardel {

namespace {

// Moving a focused control into the new content takes it out of the window for
// a moment: Qt hands the focus on and back, and the control would see a focus
// out (a line edit drops its selection and reports editing finished) and
// another control a tab focus in (which selects all its text). While a rebuild
// swaps the content these focus events are held back; if the focus ends where
// it started nothing happened, otherwise the two ends get the events they miss.
class FocusFreeze final : public QObject
{
public:
    FocusFreeze()
    {
        if (s_depth++ == 0) {
            s_before = QApplication::focusWidget();
            s_lastReason = Qt::OtherFocusReason;
            qApp->installEventFilter(this);
        }
    }
    ~FocusFreeze() override
    {
        if (--s_depth > 0)
            return;
        qApp->removeEventFilter(this);
        QWidget *after = QApplication::focusWidget();
        QPointer<QWidget> before = s_before;
        s_before = nullptr;
        if (after == before)
            return;
        if (before) {
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(before, &out);
        }
        if (after) {
            QFocusEvent in(QEvent::FocusIn, s_lastReason);
            QCoreApplication::sendEvent(after, &in);
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            s_lastReason = static_cast<QFocusEvent *>(event)->reason();
            return true;
        case QEvent::FocusOut:
        case QEvent::FocusAboutToChange:
            return true;
        default:
            return false;
        }
    }

private:
    static inline int s_depth = 0;
    static inline QPointer<QWidget> s_before;
    static inline Qt::FocusReason s_lastReason = Qt::OtherFocusReason;
};

} // namespace

View::View(QWidget *parent)
    : QWidget(parent)
    , m_aside(new QWidget(this))
{
    m_aside->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Texts and direction change with the locale.
    connect(&Translations::instance(), &Translations::localeChanged, this, &View::markNeedsBuild);
}

View::~View()
{
    // The subclass is gone by now, but deleting the children still makes them
    // signal (a focused field reports editing finished): the handlers this view
    // connected to its children must not run any more. Connections to other
    // objects (an overlay watching its anchor) stay.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void View::keepWidget(QWidget *control)
{
    if (!control)
        return;
    m_kept.emplace_back(control);
    if (!control->parentWidget())
        control->setParent(m_aside);
}

void View::ensureBuilt()
{
    if (!m_content)
        rebuild();
}

void View::rebuild()
{
    m_pending = false;
    // The control the user is working in, when it is in this view; the window's
    // focus child counts too, so a window that is not active gets it back on activation.
    QWidget *top = window();
    QPointer<QWidget> focused = top->focusWidget();
    if (focused && !isAncestorOf(focused))
        focused = nullptr;
    std::optional<FocusFreeze> freeze;
    // A control made anew by every build is found again in the new content by its name.
    QString focusedKey;
    if (focused) {
        freeze.emplace();
        // A kept control keeps itself; one inside a kept area (a scroll area
        // whose content is built anew) is named to be found again.
        const bool kept = std::any_of(m_kept.cbegin(), m_kept.cend(),
                                      [&focused](const QPointer<QWidget> &control) { return control == focused; });
        if (!kept)
            focusedKey = focus::keyOf(focused, this);
    }

    QWidget *content = build();
    QWidget *old = m_content;
    m_content = content;
    if (old) {
        // Kept controls this build left out wait aside instead of going with the old content.
        for (const auto &control : m_kept)
            if (control && old->isAncestorOf(control))
                control->setParent(m_aside);
        layout()->removeWidget(old);
        old->hide();
        // Out of the tree at once, deleted once the current event is done with it.
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (m_content) {
        layout()->addWidget(m_content);
        m_content->show();
    }

    // Gone with the old content, or put aside hidden with it (a scroll area
    // keeps its old content a moment).
    if (focused && (!isAncestorOf(focused) || !focused->isVisibleTo(this)))
        focused = focus::findByKey(this, focusedKey);
    if (focused && focused->window() == top && isAncestorOf(focused) && focused->isVisible() && focused->isEnabled()
        && top->focusWidget() != focused)
        focused->setFocus(Qt::OtherFocusReason);
}

void View::markNeedsBuild()
{
    if (m_pending || !m_content)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            rebuild();
    });
}

void View::listen(ChangeNotifier *model)
{
    if (model)
        connect(model, &ChangeNotifier::changed, this, &View::markNeedsBuild);
}

bool View::event(QEvent *event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        ensureBuilt();
    return QWidget::event(event);
}

} // namespace sardel
