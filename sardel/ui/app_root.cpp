#include "sardel/ui/app_root.h"

#include "sardel/ui/accessibility.h"
#include "sardel/ui/focus.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/plain_text.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>

namespace sardel {

namespace {
QPointer<AppRoot> s_instance;
}

AppRoot::AppRoot(AppRootSettings settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_navigator(new Navigator(this))
    , m_overlay(new OverlayLayer(this))
    , m_snackbars(new SnackbarLayer(this))
    , m_toasts(new ToastLayer(this))
{
    s_instance = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_navigator->setSnackbarLayer(m_snackbars);
    Navigator::setRoot(m_navigator);
    OverlayLayer::setRoot(m_overlay);
    SnackbarLayer::setRoot(m_snackbars);
    ToastLayer::setRoot(m_toasts);
    applyTheme();
    setLayoutDirection(Translations::instance().direction());
    connect(&Translations::instance(), &Translations::localeChanged, this,
            [this] { setLayoutDirection(Translations::instance().direction()); });
    if (QWidget *top = window(); top && top != this && !m_settings.title.isEmpty())
        top->setWindowTitle(m_settings.title);
    if (QWidget *first = buildRoute(m_settings.initialRoute))
        m_navigator->push(first);
    m_toasts->raise();
    new focus::KeyboardFocus(this);
    accessibility::install();
    qApp->installEventFilter(this);
}

AppRoot::~AppRoot() = default;

bool AppRoot::eventFilter(QObject *watched, QEvent *event)
{
    // A double click is one intent. Its second press comes as a double-click
    // event, which a button takes for a press of its own: after the first
    // click has opened the next screen or dialog, it would land on whatever
    // stands there now (a second request, a link of the next screen). Only
    // text keeps it, to select a word.
    if (event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    for (QWidget *w = widget; w && w != this; w = w->parentWidget())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
            || qobject_cast<QAbstractSpinBox *>(w))
            return false;
    return true;
}

AppRoot *AppRoot::instance()
{
    return s_instance;
}

QWidget *AppRoot::buildRoute(const QString &name) const
{
    for (const auto &[route, maker] : m_settings.routes)
        if (route == name)
            return maker();
    return nullptr;
}

bool AppRoot::pushNamed(const QString &name)
{
    QWidget *screen = buildRoute(name);
    if (!screen)
        return false;
    m_navigator->push(screen);
    return true;
}

void AppRoot::applyTheme()
{
    // Before the palette: a new style brings its own.
    keepPlainTextInOrder();
    // Light look only: the palette is set whatever the desktop prefers.
    const AppTheme &theme = m_settings.theme;
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, theme.background);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0xFF212121));
    palette.setColor(QPalette::Text, QColor(0xFF212121));
    palette.setColor(QPalette::Button, theme.primary);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, theme.accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, theme.primary);
    palette.setColor(QPalette::Mid, theme.divider);
    QApplication::setPalette(palette);
    setPalette(palette);
    setAutoFillBackground(true);
    if (!theme.fontFamily.isEmpty()) {
        QFont font(theme.fontFamily);
        font.setPointSizeF(QApplication::font().pointSizeF());
        QApplication::setFont(font);
        setFont(font);
    }
}

void AppRoot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_toasts->setGeometry(rect());
    m_toasts->raise();
}

} // namespace sardel
