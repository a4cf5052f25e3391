#include "app/main_page.h"
#include "app/start_notices.h"

#include "pages/about/about_screen.h"
#include "pages/about/privacy_policy_screen.h"
#include "pages/account/account_settings_screen.h"
#include "pages/auth/login_widget.h"
#include "pages/home.h"
#include "pages/korvo_support_screen.h"
#include "pages/my_reports/reports_main_screen.h"
#include "pages/order_history/order_history_screen.h"
#include "pages/select_package_screen.h"
#include "pages/upcoming_services/upcoming_services.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/focus.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/step.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/bench_hooks.h"
#include "utils/palette.h"
#include "widgets/inter_text.h"
#include "widgets/language_dropdown.h"
#include "widgets/line_divider.h"
#include "widgets/menu_item.h"
#include "widgets/nav_button.h"
#include "widgets/page_placeholder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvo {

namespace {


// A flat text button: a label that calls its handler on a click.
class TextButton final : public QPushButton
{
public:
    TextButton(const QString &label, const QColor &color, int pixelSize, std::function<void()> onTap)
        : QPushButton(label)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        QFont font = InterText::fontFor();
        font.setPixelSize(pixelSize);
        setFont(font);
        setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 8px 12px; }")
                          .arg(color.name()));
        connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
    }
};

// The credits pill: the text and a white "+" badge on the light brand tint.
class CreditsPill final : public QAbstractButton
{
public:
    CreditsPill(const QString &label, std::function<void()> onTap)
        : m_label(label)
    {
        setObjectName(QStringLiteral("creditsPill"));
        setFocusPolicy(Qt::TabFocus);
        setText(m_label);
        if (onTap)
            connect(this, &QAbstractButton::clicked, this, [handler = std::move(onTap)] { handler(); });
        setCursor(Qt::PointingHandCursor);
        m_font = InterText::fontFor();
        m_font.setBold(true);
        setFixedHeight(40);
        setFixedWidth(QFontMetrics(m_font).horizontalAdvance(m_label) + 16 + 8 + 28 + 6);
        setAccessibleName(m_label);
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFFD2EBFF));
        painter.drawRoundedRect(rect(), 20, 20);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect badge(rtl ? 6 : width() - 6 - 28, 6, 28, 28);
        painter.setBrush(Qt::white);
        painter.drawEllipse(badge);
        QPen plus(brandBlue(), 2.5);
        plus.setCapStyle(Qt::RoundCap);
        painter.setPen(plus);
        const QPointF c = QRectF(badge).center();
        painter.drawLine(QPointF(c.x() - 6, c.y()), QPointF(c.x() + 6, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 6));
        painter.setFont(m_font);
        painter.setPen(brandBlue());
        const QRect textArea = rtl ? QRect(badge.right() + 8, 0, width() - badge.right() - 8 - 16, height())
                                   : QRect(16, 0, badge.left() - 8 - 16, height());
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignHCenter, m_label);
    }

private:
    QString m_label;
    QFont m_font;
};

// The round avatar with the user's initials.
class Avatar final : public QWidget
{
public:
    explicit Avatar(const QString &initials)
        : m_initials(initials)
    {
        setObjectName(QStringLiteral("avatar"));
        setFixedSize(40, 40);
        setAccessibleName(initials);
    }
    QString initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brandBlue());
        painter.drawEllipse(rect());
        QFont font = InterText::fontFor();
        font.setPixelSize(16);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
};

// The menu's panel: white with rounded corners and a soft edge.
class MenuPanel final : public QWidget
{
public:
    MenuPanel()
    {
        setObjectName(QStringLiteral("accountMenu"));
        setAttribute(Qt::WA_StyledBackground, false);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(0);
    }

    // As high as its entries are at the width it is given, a title that
    // wraps to a second line included.
    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        if (layout() && layout()->hasHeightForWidth() && minimumWidth() == maximumWidth())
            hint.setHeight(layout()->totalHeightForWidth(minimumWidth()));
        return hint;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

// The transparent layer under the menu: a press anywhere outside the panel closes it.
class MenuBarrier final : public QWidget
{
public:
    explicit MenuBarrier(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("accountMenuBarrier"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_onTap)
            m_onTap();
    }
    // By keyboard the menu is a popup: Escape closes it, Tab and the arrow
    // keys go round its entries and never out to the page under it.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && m_onTap) {
            m_onTap();
            return;
        }
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            sardel::focus::moveFocus(this, event->key() == Qt::Key_Down);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    bool focusNextPrevChild(bool next) override { return sardel::focus::moveFocus(this, next); }

private:
    std::function<void()> m_onTap;
};

// A back press: the back key or the mouse's back button. A held key repeats
// nothing. The keyboard's back sequence (Alt+Left) is not one: it means
// "back" on every screen, and on this one it must not lead out of the
// program, so the screen stack takes it and leaves it at that.
bool isBackPress(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        return !key->isAutoRepeat() && key->key() == Qt::Key_Back;
    }
    return event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton;
}

// Leaving the app takes a second back press while the frame is the only
// screen, so one stray press does not close it.
class BackToExit final : public QObject
{
public:
    explicit BackToExit(MainPage *page)
        : QObject(page)
        , m_page(page)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!isBackPress(event))
            return false;
        if (!m_page || !m_page->isVisible())
            return false;
        sardel::Navigator *navigator = sardel::Navigator::of(m_page);
        if (!navigator || navigator->currentScreen() != m_page || navigator->hasDialog())
            return false;
        if (navigator->goBack())
            return true; // a snackbar was showing
        if (m_armed) {
            if (QWidget *window = m_page->window())
                window->close();
            return true;
        }
        m_armed = true;
        Toaster::showToast(sardel::tr("Tap back again to exit the app."));
        disarmAfterNotice(this);
        return true;
    }

private:
    // Armed as long as the notice shows.
    static sardel::Step<> disarmAfterNotice(BackToExit *filter)
    {
        co_await sardel::bindTo(filter);
        co_await sardel::delay(3000, filter);
        filter->m_armed = false;
    }

    QPointer<MainPage> m_page;
    bool m_armed = false;
};

QWidget *pageFor(int index, bool withSharedState)
{
    // The pages' own screens still to come show their title meanwhile.
    static const char *const kTitles[] = {"search",          "my_reports", "upcoming_services", "account_details",
                                          "pricing",         "order_history_a", "help_and_support", "about"};
    const int safe = index >= 0 && index < int(std::size(kTitles)) ? index : 0;
    // The home page works on the shared state; a frame without it shows its title.
    if (safe == 0 && withSharedState)
        return new Home();
    if (safe == 1 && withSharedState)
        return new ReportsMainScreen();
    if (safe == 2 && withSharedState)
        return new UpcomingServices();
    if (safe == 4 && withSharedState)
        return new SelectPackageScreen();
    if (safe == 3 && withSharedState)
        return new AccountSettingsScreen();
    if (safe == 6 && withSharedState)
        return new KorvoSupportScreen(false);
    if (safe == 7 && withSharedState)
        return new AboutScreen();
    if (safe == 5 && withSharedState)
        return new OrderHistoryScreen();
    auto *page = new PagePlaceholder(sardel::tr(kTitles[safe]));
    page->setObjectName(QStringLiteral("page%1").arg(safe));
    return page;
}

} // namespace

MainPage::MainPage(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("MainPage"));
    // Every frame listens to the shared state and builds its page: one hidden
    // under another would send each page's requests once more.
    sardel::Navigator::markStandsAlone(this);
    try {
        m_appProvider = &sardel::Providers::instance().lookup<AppProvider>();
        listen(m_appProvider);
        // The current user's saved decoded VINs.
        sardel::Providers::instance().lookup<DBProvider>().getDecodeReports();
    } catch (const std::logic_error &) {
        // A frame without the app's shared state (tests of the frame's parts).
    }
    new BackToExit(this);
    m_language = keep(new LanguageDropdown());
    m_language->setTextColour(Qt::white);
}

MainPage::~MainPage()
{
    if (m_menu)
        m_menu->remove();
}

QString MainPage::shortNameFor(const QString &name, const QString &email)
{
    const QStringList words = name.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return email.isEmpty() ? QString() : email.left(1).toUpper();
    if (words.size() == 1)
        return words[0].left(1);
    return (words[0].left(1) + words[1].left(1)).toUpper();
}

QString MainPage::getShortName(const QString &name) const
{
    return shortNameFor(name, m_appProvider ? m_appProvider->userEmail : QString());
}

bool MainPage::wide() const
{
    return window()->width() > kLogoMinWidth;
}

void MainPage::resizeEvent(QResizeEvent *event)
{
    sardel::View::resizeEvent(event);
    if (built() && wide() != m_builtWide)
        markNeedsBuild();
    placeMenu();
}

bool MainPage::eventFilter(QObject *watched, QEvent *event)
{
    // The arrow moves when the window's width changes or a rebuild lays the bar out anew.
    if (watched == m_menuButtonKey
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeMenu();
    return sardel::View::eventFilter(watched, event);
}

void MainPage::showEvent(QShowEvent *event)
{
    sardel::View::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        reportMainPageShownForBenchmark();
        showStartNotices();
    }
}

QWidget *MainPage::build()
{
    m_builtWide = wide();
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(buildBody(), 1);
    layout->addWidget(buildBottomBar());
    // The open menu stays as it is (an entry under the pointer keeps its hover)
    // unless what it shows has changed.
    if (m_isMenuOpen && menuContentKey() != m_menuFilledFor)
        fillMenuPanel();
    return content;
}

QWidget *MainPage::buildTopBar()
{
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(palette);
    bar->setFixedHeight(80);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(8);

    _addLogo(row);
    row->addStretch();
    row->addWidget(_buildPageLinks());
    row->addStretch();
    _addAccountControls(row);
    return bar;
}

void MainPage::_addLogo(QHBoxLayout *row)
{
    if (m_builtWide) {
        if (!m_logo) {
            // Read and scaled once, not at every rebuild.
            auto *logo = new QLabel();
            logo->setObjectName(QStringLiteral("appLogo"));
            const QPixmap picture =
                sardel::readPixmapFile(sardel::AppHost::assetPath(QStringLiteral("images/AppLogo.png")));
            if (!picture.isNull()) {
                const qreal ratio = devicePixelRatioF();
                QPixmap scaled = picture.scaledToWidth(qRound(240 * ratio), Qt::SmoothTransformation);
                scaled.setDevicePixelRatio(ratio);
                logo->setPixmap(scaled);
            }
            logo->setFixedWidth(240);
            m_logo = keep(logo);
        }
        row->addWidget(m_logo);
        m_logo->show();
    } else if (m_logo) {
        delete m_logo.data();
    }
}

QWidget *MainPage::_buildPageLinks()
{
    const int selected = m_appProvider ? m_appProvider->selectedIndex : 0;
    auto *links = new QWidget();
    links->setObjectName(QStringLiteral("pageLinks"));
    auto *linkRow = new QHBoxLayout(links);
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->setSpacing(4);
    AppProvider *app = m_appProvider;
    auto link = [&](const char *key, int index, std::function<void()> onTap) {
        auto *button = new NavButton(selected == index, sardel::tr(key), std::move(onTap));
        button->setObjectName(QStringLiteral("link_") + QString::fromUtf8(key));
        linkRow->addWidget(button);
    };
    auto select = [app](int index) {
        return [app, index] {
            if (app)
                app->setSelectedIndex(index);
        };
    };
    link("search", 0, select(0));
    link("my_reports", 1, select(1));
    link("upcoming_services", 2, select(2));
    if (app && !app->userEmail.isEmpty() && !app->firebaseUid.isEmpty())
        link("pricing", 4, [app] {
            app->setVin(QString());
            app->setSelectedIndex(4);
        });
    return links;
}

void MainPage::_addAccountControls(QHBoxLayout *row)
{
    AppProvider *app = m_appProvider;
    if (app && app->isLoggedIn()) {
        auto *pill = new CreditsPill(sardel::tr("credits") + QStringLiteral(" (") + QString::number(app->userCredits)
                                         + QStringLiteral(")"),
                                     [app] {
                                         app->setSelectedIndex(4);
                                         app->setVin(QString());
                                     });
        row->addWidget(pill);
        row->addSpacing(8);
        row->addWidget(new Avatar(getShortName(QString::fromStdString(app->userProfile.name.value_or(std::string())))));
        auto *arrow = new QPushButton();
        arrow->setObjectName(QStringLiteral("menuButton"));
        arrow->setFlat(true);
        arrow->setCursor(Qt::PointingHandCursor);
        arrow->setFixedSize(40, 40);
        arrow->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        arrow->setIcon(QIcon(sardel::IconFont::pixmap(sardel::IconSet::FontAwesome,
                                                      m_isMenuOpen ? u"chevron-up" : u"chevron-down", 16,
                                                      brandBlue(), arrow->devicePixelRatioF())));
        arrow->setAccessibleName(sardel::tr("a11y_account_menu"));
        connect(arrow, &QPushButton::clicked, this, &MainPage::toggleMenu);
        arrow->installEventFilter(this);
        m_menuButtonKey = arrow;
        row->addWidget(arrow);
    } else {
        m_menuButtonKey = nullptr;
        auto *signIn = new TextButton(sardel::tr("signin"), brandBlue(), 16, [] {
            if (sardel::Navigator *navigator = sardel::Navigator::root())
                navigator->push(new LoginWidget());
        });
        signIn->setObjectName(QStringLiteral("signInButton"));
        row->addWidget(signIn);
    }
}

QWidget *MainPage::buildBody()
{
    // The frame rebuilds at every change of the shared state, on every keystroke
    // in a field of the page among them: the page stays while its index does,
    // so what the user is doing in it (text, focus, an open form) stays too.
    const int index = m_appProvider ? m_appProvider->selectedIndex : 0;
    if (!m_page || index != m_pageIndex) {
        if (m_page)
            m_page->deleteLater();
        m_page = keep(pageFor(index, m_appProvider != nullptr));
        m_pageIndex = index;
    }
    return m_page;
}

QWidget *MainPage::buildBottomBar()
{
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(70);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, brandBlue());
    bar->setPalette(palette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    AppProvider *app = m_appProvider;
    auto *help = new TextButton(sardel::tr("help"), Qt::white, 16, [app] {
        if (app)
            app->setSelectedIndex(6);
    });
    help->setObjectName(QStringLiteral("footerHelp"));
    row->addWidget(help);
    auto *privacy = new TextButton(sardel::tr("privacy_policy"), Qt::white, 16, [] {
        if (sardel::Navigator *navigator = sardel::Navigator::root())
            navigator->push(new PrivacyPolicyScreen());
    });
    privacy->setObjectName(QStringLiteral("footerPrivacy"));
    row->addWidget(privacy);
    auto *language = new QWidget();
    language->setFixedSize(170, 50);
    auto *languageBox = new QHBoxLayout(language);
    languageBox->setContentsMargins(0, 0, 0, 0);
    languageBox->addWidget(m_language);
    m_language->show();
    row->addWidget(language);
    row->addStretch();
    return bar;
}

LanguageDropdown *MainPage::languageDropdown() const
{
    return m_language;
}

QWidget *MainPage::menuPanel() const
{
    return m_menuPanel;
}

void MainPage::toggleMenu()
{
    if (m_isMenuOpen)
        closeMenu();
    else
        openMenu();
}

void MainPage::openMenu()
{
    sardel::OverlayLayer *layer = sardel::OverlayLayer::root();
    if (m_isMenuOpen || !layer || !m_menuButtonKey)
        return;
    m_buttonSize = QSize(240, 40);

    auto *barrier = new MenuBarrier([this] { closeMenu(); });
    auto *panel = new MenuPanel();
    panel->setParent(barrier);
    m_menuPanel = panel;
    m_isMenuOpen = true;
    fillMenuPanel();
    m_menu = layer->insert(barrier);
    placeMenu();
    // Opened by keyboard, the menu takes the focus to its first entry.
    if (m_menuButtonKey->hasFocus())
        if (QWidget *first = sardel::focus::firstControl(panel))
            first->setFocus(Qt::TabFocusReason);
    // The arrow turns to show the menu can be closed again.
    markNeedsBuild();
}

void MainPage::placeMenu()
{
    sardel::OverlayLayer *layer = sardel::OverlayLayer::root();
    QWidget *panel = m_menuPanel;
    if (!layer || !panel)
        return;
    // Signed out while open the arrow is gone: the menu stays where it was.
    if (m_menuButtonKey && m_menuButtonKey->window() == layer->window()) {
        const bool arabic = sardel::Translations::instance().locale().language == QStringLiteral("ar");
        m_buttonPosition = layer->mapFrom(m_menuButtonKey, arabic ? QPoint(0, 10) : QPoint(-180, 10));
    }
    // The barrier under the panel covers the whole layer, so layer and barrier
    // coordinates are the same. The layer follows the window's size only after
    // the window's contents have moved: the window itself is the bound.
    const QWidget *host = layer->parentWidget();
    const QRect bounds = host ? host->rect() : layer->rect();
    const QRect placed = sardel::OverlayLayer::keepInside(bounds, m_buttonPosition + QPoint(0, 40), panel->size());
    panel->move(placed.topLeft());
}

void MainPage::closeMenu()
{
    // The focus goes back to the arrow that opened the menu.
    QWidget *focused = QApplication::focusWidget();
    if (m_menuPanel && focused && m_menuPanel->isAncestorOf(focused) && m_menuButtonKey)
        m_menuButtonKey->setFocus(Qt::OtherFocusReason);
    if (m_menu)
        m_menu->remove();
    m_menu = nullptr;
    m_menuPanel = nullptr;
    if (m_isMenuOpen) {
        m_isMenuOpen = false;
        markNeedsBuild();
    }
}

QString MainPage::menuContentKey() const
{
    const bool signedIn = m_appProvider && m_appProvider->isLoggedIn();
    const sardel::LocaleId locale = sardel::Translations::instance().locale();
    return QStringList{signedIn ? QStringLiteral("in") : QStringLiteral("out"),
                       signedIn ? m_appProvider->userEmail : QString(), locale.language, locale.country}
        .join(QChar(0));
}

void MainPage::fillMenuPanel()
{
    QWidget *panel = m_menuPanel;
    if (!panel)
        return;
    m_menuFilledFor = menuContentKey();
    QLayout *layout = panel->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    AppProvider *app = m_appProvider;
    const bool signedIn = app && app->isLoggedIn();
    QPointer<MainPage> self(this);
    // Every entry closes the menu after its action.
    auto entry = [&](const char *key, const char *icon, std::function<void()> action) {
        auto *item = new MenuItem(sardel::tr(key), QString::fromUtf8(icon), [self, action = std::move(action)] {
            if (action)
                action();
            if (self)
                self->closeMenu();
        });
        item->setObjectName(QStringLiteral("menu_") + QString::fromUtf8(key));
        layout->addWidget(item);
    };
    auto select = [app](int index) {
        return [app, index] {
            if (app)
                app->setSelectedIndex(index);
        };
    };
    auto toSignIn = [] {
        if (sardel::Navigator *navigator = sardel::Navigator::root())
            navigator->pushAndRemoveAll(new LoginWidget());
    };

    if (signedIn) {
        TextStyle grey;
        grey.color = QColor(0xFFA8A8A8);
        grey.size = 16;
        auto *email = new InterText(app->userEmail, grey);
        email->setObjectName(QStringLiteral("menuEmail"));
        email->setContentsMargins(16, 8, 16, 0);
        layout->addWidget(email);
        layout->addWidget(new LineDivider());
        entry("account_details", "profile", select(3));
        entry("order_history_a", "order", select(5));
        layout->addWidget(new LineDivider());
    }
    entry("help_and_support", "help", select(6));
    if (signedIn)
        layout->addWidget(new LineDivider());
    entry("live_chat", "chat", [app] {
        if (app)
            app->startLiveChat();
    });
    layout->addWidget(new LineDivider());
    if (signedIn) {
        entry("logout", "logout", [app, toSignIn] {
            try {
                sardel::Providers::instance().lookup<DBProvider>().signOut();
            } catch (const std::logic_error &) {
            }
            if (app)
                app->signOut();
            toSignIn();
        });
    } else {
        entry("signin", "logout", toSignIn);
    }
    // Made while the panel may already be on screen: shown now, so the panel's
    // size counts them.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *widget = layout->itemAt(i)->widget())
            widget->show();
    panel->setFixedWidth(240);
    // An entry whose title wraps must not be squeezed back to one line when
    // the panel's layout shares out its height.
    for (MenuItem *item : panel->findChildren<MenuItem *>(QString(), Qt::FindDirectChildrenOnly))
        item->setMinimumHeight(item->heightForWidth(240));
    panel->adjustSize();
    placeMenu();
}

} // namespace korvo
