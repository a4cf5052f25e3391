/*
 * Builds the home page: a grey background that takes keyboard focus away on a tap, holding a
 * scroll area, and inside it a centred column of at most 1000 pixels with the title, the subtitle,
 * the two mode buttons and one search form. The constructor starts the provider refreshes once and
 * makes the scroll area; every build reuses that area and only sets fresh content in it. The mode
 * buttons call setIsVin, which asks for a rebuild. buildFormSection then keeps the form that
 * matches m_isVin and deletes the other, so each switch starts that form from nothing.
 */
#include "pages/home.h"

#include "pages/search/license_form.h"
#include "pages/search/vin_form.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "widgets/feature_button.h"
#include "widgets/inter_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace korvo {

namespace {

namespace KORVO_UNIT {
const QColor kGrey200(0xFFEEEEEE);
} // namespace KORVO_UNIT
constexpr int kMaxContentWidth = 1000;

// The page's background: a tap on it (anywhere no control takes the tap)
// takes the keyboard focus away from any field.
class HomeBackground final : public QWidget
{
public:
    HomeBackground()
    {
        setObjectName(QStringLiteral("homeBackground"));
        // Without auto-fill, the palette's Window colour would not be painted behind the page.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, KORVO_UNIT::kGrey200);
        setPalette(palette);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a field inside this page loses focus; a widget focused anywhere else is left alone.
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        // Accepting the press stops it from travelling on to the parent widgets.
        event->accept();
    }
};

} // namespace

Home::Home(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("Home"));
    m_app = &sardel::Providers::instance().lookup<AppProvider>();
    // The scroll area lives as long as the page and each build only swaps its content, so it is
    // made once here.
    m_scroll = keep(new sardel::ScrollArea);
    m_scroll->setObjectName(QStringLiteral("homeScroll"));

    // Opening step: the profile, the stored user and the plans are refreshed
    // without waiting for them.
    m_app->createLog(QStringLiteral("Navigated to search screen"));
    m_app->getSearchPage();
    sardel::Providers::instance().lookup<DBProvider>().setUser(*m_app);
    m_app->getPlans();
    // Every new Home starts in VIN mode, with the auction state reset.
    m_isVin = true;
    m_app->resetAuction();
}

void Home::setIsVin(bool isVin)
{
    m_isVin = isVin;
    // Rebuilds the whole page; this is how the form section follows the new mode.
    markNeedsBuild();
}

QWidget *Home::build()
{
    auto *background = new HomeBackground;
    auto *outer = new QVBoxLayout(background);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("homeContent"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(40, 40, 40, 40);
    auto *columnWidget = new QWidget;
    columnWidget->setMaximumWidth(kMaxContentWidth);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    centre->addStretch();
    // With stretch factor 100 against the two empty stretches, the column grows to its 1000-pixel
    // cap first and the stretches share the rest, which keeps it centred: on a 1400-pixel page
    // with 40-pixel margins, 1000 goes to the column and 160 to each side.
    centre->addWidget(columnWidget, 100);
    centre->addStretch();

    TextStyle titleStyle;
    titleStyle.size = 40;
    titleStyle.weight = QFont::Bold;
    titleStyle.color = QColor(Qt::black);
    auto *title = new InterText(sardel::tr("korvo_title"), titleStyle, Qt::AlignLeft | Qt::AlignVCenter);
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(12);
    TextStyle subtitleStyle;
    subtitleStyle.size = 20;
    subtitleStyle.color = QColor(Qt::black);
    auto *subtitle = new InterText(sardel::tr("korvo_subtitle"), subtitleStyle, Qt::AlignCenter);
    subtitle->setObjectName(QStringLiteral("homeSubtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(32);
    column->addWidget(buildFormSection());
    column->addStretch();

    m_scroll->setContent(page);
    return background;
}

QWidget *Home::buildFormSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto *modes = new QHBoxLayout;
    modes->setSpacing(20);
    // The callbacks check this guard, so a tap that arrives after the page is gone does nothing.
    QPointer<Home> self(this);
    // The third argument is true for exactly one of the two buttons, the one that matches the
    // current mode.
    auto *vin = new FeatureButton(sardel::tr("search_by_vin"), [self] {
        if (self)
            self->setIsVin(true);
    }, m_isVin);
    vin->setObjectName(QStringLiteral("vinbtn"));
    auto *plate = new FeatureButton(sardel::tr("search_by_license"), [self] {
        if (self)
            self->setIsVin(false);
    }, !m_isVin);
    plate->setObjectName(QStringLiteral("lcnbtn"));
    modes->addWidget(vin);
    modes->addWidget(plate);
    column->addLayout(modes);

    // A form that leaves the page loses its state; the one on show keeps it.
    if (m_isVin) {
        if (m_licenseForm) {
            // deleteLater lets the form go once control returns to the event loop; nulling the
            // pointer makes a later switch back to this mode create a fresh form.
            m_licenseForm->deleteLater();
            m_licenseForm = nullptr;
        }
        // The form on show is reused across rebuilds, so its input survives any rebuild that keeps
        // the mode.
        if (!m_vinForm)
            m_vinForm = keep(new VinForm);
        column->addWidget(m_vinForm);
    } else {
        if (m_vinForm) {
            m_vinForm->deleteLater();
            m_vinForm = nullptr;
        }
        if (!m_licenseForm)
            m_licenseForm = keep(new LicenseForm);
        column->addWidget(m_licenseForm);
    }
    return section;
}

} // namespace korvo
