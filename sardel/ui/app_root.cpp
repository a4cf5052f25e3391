#include "sardel/ui/app_root.h"

#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"

#include <QApplication>
#include <QPointer>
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
}

AppRoot::~AppRoot() = default;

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
