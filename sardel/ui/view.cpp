#include "sardel/ui/view.h"

#include "sardel/ui/translations.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace sardel {

View::View(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Texts and direction change with the locale.
    connect(&Translations::instance(), &Translations::localeChanged, this, &View::markNeedsBuild);
}

void View::ensureBuilt()
{
    if (!m_content)
        rebuild();
}

void View::rebuild()
{
    m_pending = false;
    QWidget *content = build();
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        // Out of the tree at once, deleted once the current event is done with it.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content) {
        layout()->addWidget(m_content);
        m_content->show();
    }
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
