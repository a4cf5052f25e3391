/*
 * Shows the plan selection page: each credit plan becomes a fixed-width card with its credit
 * count, price, two detail lines and a Buy Now button that clears the shared VIN and vehicle
 * before opening checkout with that plan. The screen starts its work one event-loop turn after
 * construction: opening starts the plan fetch and logs the visit. The fetch shows a spinner
 * through setLoading, logs and swallows a failure, then marks the plans as asked for and rebuilds.
 * The build shows either the spinner alone or the title, a failure note when no plans came, and
 * the cards inside a scroll area kept across builds.
 */
#include "pages/select_package_screen.h"

#include "models/record_error.h"
#include "pages/checkout_screen.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/line_divider.h"
#include "widgets/navigation.h"
#include "widgets/primary_button.h"
#include "widgets/rounded_box.h"
#include "widgets/wrap_layout.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace korvo {

namespace {
// One detail line of a card: the glyph named by iconName at 20 pixels in brand blue, then the text
// taking all remaining width.
QWidget *detailRow(const char *iconName, const QString &text, const char *objectName)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(makeIconLabel(IconGlyph{glyphs::named(iconName)}, 20, brandBlue()));
    auto *label = new InterText(text, styled(17, QFont::Normal, darkGrey()));
    label->setObjectName(QString::fromLatin1(objectName));
    // Shrinks to its space rather than widening the card.
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

// The plan is moved into m_plan, so the card owns its copy; the Buy Now lambda captures this, and
// the button lives inside the card, so it cannot outlive the item.
PlanItem::PlanItem(Credit plan, QWidget *parent)
    : QWidget(parent)
    , m_plan(std::move(plan))
{
    setObjectName(QStringLiteral("PlanItem"));
    setFixedWidth(kWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new RoundedBox(Qt::white, QColor(), 5);
    addDropShadow(card, 12, QColor(0, 0, 0, 40));
    outer->addWidget(card);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto *credits = new InterText(creditLine(m_plan), styled(20, QFont::DemiBold, darkGrey()), Qt::AlignLeft | Qt::AlignVCenter);
    credits->setObjectName(QStringLiteral("planCredits"));
    column->addWidget(credits);
    column->addSpacing(8);
    column->addWidget(new LineDivider);
    column->addSpacing(8);

    auto *sign = new InterText(QString::fromStdString(m_plan.currencySign), styled(20, QFont::Medium, darkGrey()));
    sign->setObjectName(QStringLiteral("planCurrency"));
    auto *price = new InterText(priceText(m_plan), styled(33, QFont::Bold, brandBlue()));
    price->setObjectName(QStringLiteral("planPrice"));
    column->addWidget(priceLine(sign, price));

    column->addSpacing(15);
    column->addWidget(detailRow("arrow-down-drop-circle", sardel::tr("credits_not_expire"), "planNoExpiry"));
    column->addSpacing(10);
    column->addWidget(detailRow("magnify",
                                sardel::tr("Search vehicles", {{QStringLiteral("credit"), QString::number(m_plan.credits)}}),
                                "planSearches"));
    column->addSpacing(27);
    auto *buy = new PrimaryButton([this] { buyNow(); }, std::nullopt, std::nullopt, sardel::tr("Buy Now"));
    buy->setObjectName(QStringLiteral("buyNow"));
    // Three cards each have this button: the reader hears which plan it buys.
    buy->setAccessibleName(sardel::tr("Buy Now") + QStringLiteral(", ") + credits->text() + QStringLiteral(", ")
                           + sign->text() + price->text());
    column->addWidget(buy);
}

// Only exactly 1 takes the singular key: 1 gives "1 " plus tr("Report credit"), while 0 or 5 use
// the plural key.
QString PlanItem::creditLine(const Credit &plan)
{
    return QString::number(plan.credits) + QStringLiteral(" ")
           + sardel::tr(plan.credits == 1 ? "Report credit" : "Report credits");
}

QString PlanItem::priceText(const Credit &plan)
{
    return QString::fromStdString(record::realText(plan.price));
}

// Empties the shared VIN, then the shown vehicle and classic vehicle through one lookup, before
// opening checkout with this card's plan.
void PlanItem::buyNow()
{
    AppProvider &app = sardel::Providers::instance().lookup<AppProvider>();
    app.setVin(QString());
    const Lookup lookup = app.beginLookup();
    lookup.showVehicle(std::nullopt);
    lookup.showClassicVehicle(std::nullopt);
    navigateTo(this, new CheckoutScreen(m_plan));
}

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct SelectPackageScreen::Steps
{
    static QCoro::Task<> getPlans(SelectPackageScreen *screen);
};

SelectPackageScreen::SelectPackageScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
{
    setObjectName(QStringLiteral("SelectPackageScreen"));
    m_scroll = keep(new sardel::ScrollArea);
    m_scroll->setObjectName(QStringLiteral("plansScroll"));
    // Once the frame has put the page on show.
    QTimer::singleShot(0, this, &SelectPackageScreen::opening);
}

SelectPackageScreen::~SelectPackageScreen() = default;

// Runs from the zero-delay timer; the fetch runs on its own and is not waited for here.
void SelectPackageScreen::opening()
{
    Steps::getPlans(this);
    startLog(m_app, QStringLiteral("Navigated to plans screen"));
}

QCoro::Task<> SelectPackageScreen::Steps::getPlans(SelectPackageScreen *screen)
{
    // A page not on show when the timer fires fetches nothing: m_loading and m_asked stay false,
    // so no spinner and no failure note appear.
    if (!isOnShow(screen))
        co_return;
    // The raw pointer is used only before the wait; after it, only self is checked, since the page
    // may be gone when the fetch ends.
    const QPointer<SelectPackageScreen> self(screen);
    AppProvider &app = screen->m_app;
    // Plans already held are reused, so a later visit shows the cards at once without a spinner.
    if (app.plans.empty()) {
        screen->setLoading(true);
        try {
            co_await app.getPlans();
        } catch (const std::exception &failure) {
            // The page shows what the list holds (nothing) instead of spinning on.
            printl(QStringLiteral("Plans: ") + QString::fromUtf8(failure.what()), LogType::error);
        }
    }
    // m_asked becomes true whether the fetch succeeded, failed or was skipped; setLoading(false)
    // is ignored if the page has left the screen meanwhile.
    if (self) {
        self->m_asked = true;
        self->setLoading(false);
    }
}

// Off screen the call changes nothing, neither the flag nor the view.
void SelectPackageScreen::setLoading(bool value)
{
    if (!isOnShow(this))
        return;
    m_loading = value;
    markNeedsBuild();
}

QWidget *SelectPackageScreen::build()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // A range of 0 to 0 turns the bar into a busy indicator; returning early leaves the scroll
    // area out of this build.
    if (m_loading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("plansSpinner"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        return content;
    }

    auto *page = new QWidget;
    page->setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addSpacing(53);
    auto *title = new InterText(sardel::tr("choose_plan_title"), styled(27, QFont::Bold, darkGrey()), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("plansTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(53);
    // Every shop has plans: none after the load means they could not be had.
    if (m_asked && m_app.plans.empty()) {
        auto *failed = new InterText(sardel::tr(QStringLiteral("The plans could not be loaded. Please try again later.")),
                                     styled(18, QFont::Normal, darkGrey()), Qt::AlignCenter);
        failed->setObjectName(QStringLiteral("plansNotLoaded"));
        failed->setWordWrap(true);
        column->addWidget(failed);
    }
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("planCards"));
    auto *wrap = new WrapLayout(kCardGap, cards);
    // Cards follow the order of the provider's plans list; an empty list leaves the container
    // empty under the failure note.
    for (const Credit &plan : m_app.plans)
        wrap->addWidget(new PlanItem(plan));
    column->addWidget(cards);
    column->addSpacing(200);

    auto *centred = new QWidget;
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(page, 1, Qt::AlignTop);
    // The scroll area is kept across builds; each build hands it fresh content, replacing the
    // previous cards.
    m_scroll->setContent(centred);
    layout->addWidget(m_scroll);
    return content;
}

} // namespace korvo
