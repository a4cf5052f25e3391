/*
 * The order history page: it loads the user's orders through AppProvider once it is on show, and
 * lists a row for each order with its logo, vehicle name, VIN line and a link that unfolds the
 * order's details. The page's state is m_loading, m_failed, m_orders and m_expandedIndex; each
 * change calls markNeedsBuild, and build makes the whole page anew from that state. Rows keep no
 * expansion of their own: a row's link sends its index, or kFoldAll, back through a callback to
 * setIsExpanded, and one expanded index is handed to every row. The load runs as a coroutine bound
 * to the screen, started from a zero-delay timer after construction.
 */
#include "pages/order_history/order_history_screen.h"

#include "pages/order_history/align_container.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/reading_direction.h"
#include "utils/text_styles.h"
#include "widgets/custom_container.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/line_divider.h"
#include "widgets/window_size.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace korvo {

namespace {

// A label over its value, as a cell of an unfolded row.
class DetailedOrderItemSingleDescription final : public QWidget
{
    Q_OBJECT
public:
    DetailedOrderItemSingleDescription(const QString &label, const QString &value, QWidget *parent = nullptr);
};

} // namespace

namespace {

// A flat, underlined link in the brand blue.
QPushButton *link(const QString &label, qreal size, QFont::Weight weight, std::function<void()> onTap)
{
    auto *button = new QPushButton(label);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = InterText::fontFor(styled(size, weight), label);
    font.setUnderline(true);
    button->setFont(font);
    // The stylesheet takes away the frame, background and padding so the button reads as text in
    // brandBlue, read once at creation.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
                              .arg(brandBlue().name()));
    QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

// A link whose label wraps onto more lines where its column is too narrow
// for it, instead of pushing the column beside it away.
class HistoryWrappingLink final : public QAbstractButton
{
public:
    // The text is drawn by the InterText child, which lets mouse events through to this button;
    // the empty paintEvent means the button draws nothing beneath it.
    HistoryWrappingLink(const QString &label, qreal size, std::function<void()> onTap)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        QFont font = InterText::fontFor(styled(size, QFont::Normal, brandBlue()), label);
        font.setUnderline(true);
        auto *text = new InterText(label, styled(size, QFont::Normal, brandBlue()), startAligned());
        text->setFont(font);
        text->setWordWrap(true);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(this);
        // The vertical margins of 10 match those of the detail cells, so the link's text lines up
        // with their labels in the same grid row.
        layout->setContentsMargins(0, 10, 0, 10);
        layout->addWidget(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {}
};

// A one-line text whose font shrinks until it fits its width.
class ShrinkToFit final : public QLabel
{
public:
    ShrinkToFit(const QString &text, const TextStyle &style)
        : m_font(InterText::fontFor(style, text))
    {
        // The line shows the order's VIN as the back end sent it.
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(m_font);
        setMinimumWidth(0);
        // An Ignored horizontal policy lets the layout give the label less than its text's width;
        // resizeEvent then shrinks the font to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (style.color) {
            QPalette palette = this->palette();
            palette.setColor(QPalette::WindowText, *style.color);
            setPalette(palette);
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Each resize starts again from m_font, so a label that grows wider gets its full size
        // back.
        QFont font = m_font;
        int size = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF());
        const bool pixels = font.pixelSize() > 0;
        // The size goes down one pixel or point at a time, whichever unit the font uses, until the
        // line fits or the size reaches 6; below that the text may overflow.
        while (size > 6 && QFontMetrics(font).horizontalAdvance(text()) > width()) {
            --size;
            if (pixels)
                font.setPixelSize(size);
            else
                font.setPointSizeF(size);
        }
        setFont(font);
        QLabel::resizeEvent(event);
    }

private:
    QFont m_font;
};

} // namespace

// ---- One cell

DetailedOrderItemSingleDescription::DetailedOrderItemSingleDescription(const QString &label, const QString &value,
                                                                       QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(2);
    auto *labelText = new InterText(label, styled(18, QFont::Medium, darkGrey()), startAligned());
    labelText->setObjectName(QStringLiteral("descriptionLabel"));
    labelText->setWordWrap(true);
    auto *valueText = new InterText(value, styled(18, QFont::Light, darkGrey()), startAligned());
    valueText->setObjectName(QStringLiteral("descriptionValue"));
    valueText->setWordWrap(true);
    column->addWidget(labelText);
    column->addWidget(valueText);
}

// ---- One row

DetailedOrderItem::DetailedOrderItem(const Order &order, int index, int expandedIndex, std::function<void(int)> expand,
                                     QWidget *parent)
    : QWidget(parent)
    , m_orderDate(QString::fromStdString(order.orderDate))
    , m_name(QString::fromStdString(order.name))
    , m_price(QString::fromStdString(order.price))
    , m_used(order.used)
    , m_remaining(order.remaining)
    , m_vin(QString::fromStdString(order.vin))
    , m_vehicleName(QString::fromStdString(order.vehicleName))
    , m_logo(QString::fromStdString(order.logo))
    , m_index(index)
    , m_expandedIndex(expandedIndex)
    , m_expand(std::move(expand))
{
    // The row's name carries its index, so every row of the list has its own.
    setObjectName(QStringLiteral("orderRow%1").arg(index));
    const bool large = isExtraLargeScreen();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);

    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    row->addWidget(_buildLogo(large), 0, Qt::AlignVCenter);
    row->addLayout(_buildNames(), 2);
    // The link's text follows the row's state, "show_less" when unfolded and "details" when
    // folded; a tap calls toggle.
    QPushButton *details = link(sardel::tr(isExpanded() ? QStringLiteral("show_less") : QStringLiteral("details")), 22,
                                QFont::Light, [this] { toggle(); });
    details->setObjectName(QStringLiteral("orderDetailsLink"));
    row->addWidget(details, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addWidget(new LineDivider());

    // A folded row ends after its divider; only an expanded row builds its details.
    if (!isExpanded())
        return;
    column->addWidget(_buildDetails());
}

QWidget *DetailedOrderItem::_buildLogo(bool large)
{
    // The logo, or the fallback icon when neither it nor the placeholder can show.
    auto *logoBox = new QWidget;
    logoBox->setFixedWidth(large ? 120 : 36);
    auto *logoLayout = new QVBoxLayout(logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    auto *logo = new sardel::NetworkImage;
    logo->setObjectName(QStringLiteral("orderLogo"));
    logo->setPlaceholder(QStringLiteral("images/mainLogo.png"));
    logo->setFit(sardel::NetworkImage::Fit::Contain);
    logo->setFixedSize(large ? 120 : 36, large ? 60 : 36);
    QLabel *fallback = makeIconLabel(IconGlyph{glyphs::named("car")}, large ? 70 : 35, brandBlue());
    fallback->setObjectName(QStringLiteral("orderLogoFallback"));
    fallback->setAlignment(Qt::AlignCenter);
    fallback->hide();
    logoLayout->addWidget(logo, 0, Qt::AlignCenter);
    logoLayout->addWidget(fallback, 0, Qt::AlignCenter);
    // The fallback stays hidden until the image reports Failed, then takes its place; any later
    // status shows the image again.
    connect(logo, &sardel::NetworkImage::statusChanged, fallback, [logo, fallback](sardel::NetworkImage::Status status) {
        const bool failed = status == sardel::NetworkImage::Status::Failed;
        logo->setVisible(!failed);
        fallback->setVisible(failed);
    });
    // The URL is set after the connection, so a failure reported at once still reaches the slot.
    logo->setUrl(m_logo);
    return logoBox;
}

QVBoxLayout *DetailedOrderItem::_buildNames()
{
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *vehicle = new InterText(sardel::tr(m_vehicleName), styled(22, QFont::Medium, darkGrey()),
                                  startAligned());
    vehicle->setObjectName(QStringLiteral("orderVehicleName"));
    vehicle->setWordWrap(true);
    names->addWidget(vehicle);
    // These two values are shown as their translated text alone; any other gets the translated
    // "vin" prefix, so "ABC" becomes tr("vin") + ": ABC".
    const bool noVin = m_vin == QStringLiteral("CREDIT") || m_vin == QStringLiteral("novin");
    const QString vinLine = noVin ? sardel::tr(m_vin) : sardel::tr(QStringLiteral("vin")) + QStringLiteral(": ") + m_vin;
    auto *vin = new ShrinkToFit(vinLine, styled(22, QFont::Light, darkGrey()));
    vin->setObjectName(QStringLiteral("orderVin"));
    vin->setAlignment(startAligned());
    names->addWidget(vin);
    return names;
}

QWidget *DetailedOrderItem::_buildDetails()
{
    auto *detailsBox = new QWidget;
    detailsBox->setObjectName(QStringLiteral("orderDetails"));
    // One grid of three equal columns: the second row's cells start where the
    // first row's do, whatever the length of the translations, and a long label
    // wraps inside its column.
    auto *grid = new QGridLayout(detailsBox);
    const int indent = 35;
    // The indent goes on the leading side: the right of a right-to-left page, the left otherwise.
    if (isRightToLeft())
        grid->setContentsMargins(0, 10, indent, 0);
    else
        grid->setContentsMargins(indent, 10, 0, 0);
    grid->setHorizontalSpacing(kColumnGap);
    grid->setVerticalSpacing(0);
    auto place = [grid](QWidget *widget, const char *name, int at) {
        widget->setObjectName(QString::fromLatin1(name));
        // The column's width comes from the grid alone, never from the text.
        widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Six cells fill two rows of three: the cell at 4 goes to row 1, column 1, and the link at
        // 5 to row 1, column 2.
        grid->addWidget(widget, at / kColumns, at % kColumns, Qt::AlignTop);
    };
    auto cell = [](const QString &label, const QString &value) { return new DetailedOrderItemSingleDescription(label, value); };
    place(cell(sardel::tr(QStringLiteral("order_generated")), formatDate(parseDate(m_orderDate))), "orderGenerated", 0);
    place(cell(sardel::tr(QStringLiteral("report_package")), m_name), "reportPackage", 1);
    place(cell(sardel::tr(QStringLiteral("amount_paid")), m_price), "amountPaid", 2);
    place(cell(sardel::tr(QStringLiteral("reports_generated")), QString::number(m_used)), "reportsGenerated", 3);
    place(cell(sardel::tr(QStringLiteral("credits_left")), QString::number(m_remaining)), "creditsLeft", 4);
    place(new HistoryWrappingLink(sardel::tr(QStringLiteral("order_new_reports")), 18, [this] { orderNewReports(); }),
          "orderNewReportsLink", 5);
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnStretch(c, 1);
    return detailsBox;
}

void DetailedOrderItem::toggle()
{
    // The callback rebuilds the page, which deletes this row later: copy first.
    const std::function<void(int)> expand = m_expand;
    // An unfolded row asks to fold every row; a folded one asks for its own index, which folds
    // whichever row was open.
    if (expand)
        expand(isExpanded() ? kFoldAll : m_index);
}

void DetailedOrderItem::orderNewReports()
{
    auto &app = sardel::Providers::instance().lookup<AppProvider>();
    // The lookup's vehicle and the VIN are cleared before the switch to index 0, so that index
    // opens with no vehicle and an empty VIN.
    app.beginLookup().showVehicle(std::nullopt);
    app.setVin(QString());
    app.setSelectedIndex(0);
}

// ---- The page

// The steps that wait, bound to the page: one it has left ends unseen.
struct OrderHistoryScreen::Steps
{
    static sardel::Step<> listOrders(OrderHistoryScreen *screen);
};

OrderHistoryScreen::OrderHistoryScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
{
    setObjectName(QStringLiteral("OrderHistoryScreen"));
    // Once the frame has placed the page: only a page on show loads.
    QTimer::singleShot(0, this, &OrderHistoryScreen::opening);
}

void OrderHistoryScreen::opening()
{
    startLog(m_app, QStringLiteral("Naviated to Orders screen."));
    // The load starts only if the page is on show when the timer fires; a page that never shows
    // never loads.
    if (isOnShow(this))
        Steps::listOrders(this);
}

sardel::Step<> OrderHistoryScreen::Steps::listOrders(OrderHistoryScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider &app = screen->m_app;
    screen->setLoading(true);
    // Reset on each load, so a load that succeeds after a failure takes the failure message away.
    screen->m_failed = false;
    try {
        co_await app.getUserOrders();
    } catch (const sardel::Abandoned &) {
        // The session ended meanwhile: its orders are not to be shown.
        screen->setLoading(false);
        co_return;
    } catch (const std::exception &error) {
        // The page says the list could not be loaded instead of loading forever,
        // and never that there are no orders.
        printl(std::string("orders failed: ") + error.what(), LogType::error);
        // Only a page still on show records the failure.
        if (isOnShow(screen))
            screen->m_failed = true;
    }
    // The orders are copied after a failure too; in build a non-empty list comes before the
    // failure message.
    screen->m_orders = app.orders;
    // Ending the load marks the page for a build, which shows the result.
    screen->setLoading(false);
}

void OrderHistoryScreen::setLoading(bool value)
{
    m_loading = value;
    markNeedsBuild();
}

void OrderHistoryScreen::setIsExpanded(int index)
{
    // Ignored once the page is off show, so a callback from a row of a page that has left changes
    // nothing.
    if (!isOnShow(this))
        return;
    m_expandedIndex = index;
    markNeedsBuild();
}

void OrderHistoryScreen::mousePressEvent(QMouseEvent *event)
{
    // A press anywhere on the page takes focus from whichever widget holds it before the usual
    // handling.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    sardel::View::mousePressEvent(event);
}

QWidget *OrderHistoryScreen::build()
{
    QWidget *content = nullptr;
    // The content is chosen in order: the loading bar, then the orders, then the failure message,
    // then the empty text.
    if (m_loading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("ordersLoading"));
        // A range of 0 to 0 makes the bar a busy indicator with no progress.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 6);
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        content = holder;
    } else if (!m_orders.empty()) {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("ordersList"));
        auto *column = new QVBoxLayout(list);
        // Room between the rows (their links, their dividers) and the scroll
        // bar, which stands on the left of a right-to-left page.
        if (isRightToLeft())
            column->setContentsMargins(kScrollBarGap, 0, 0, 0);
        else
            column->setContentsMargins(0, 0, kScrollBarGap, 0);
        column->setSpacing(0);
        const QPointer<OrderHistoryScreen> self(this);
        for (std::size_t p = 0; p < m_orders.size(); ++p)
            column->addWidget(new DetailedOrderItem(m_orders[p], int(p), m_expandedIndex, [self](int index) {
                if (self)
                    self->setIsExpanded(index);
            }));
        column->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("ordersScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        content = scroll;
    } else if (m_failed) {
        auto *failed = new InterText(sardel::tr("orders_not_loaded"), styled(18, QFont::Normal, darkGrey()), Qt::AlignCenter);
        failed->setObjectName(QStringLiteral("ordersNotLoaded"));
        failed->setWordWrap(true);
        content = failed;
    } else {
        auto *none = new InterText(QStringLiteral("No orders yet!"), styled(18, QFont::Normal, darkGrey()), Qt::AlignCenter);
        none->setObjectName(QStringLiteral("noOrders"));
        content = none;
    }
    // The container's background is the page's own window colour.
    const QColor background = palette().color(QPalette::Window);
    auto *container = new CustomContainer(sardel::tr(QStringLiteral("order_history_a")), content, background);
    container->setObjectName(QStringLiteral("ordersContainer"));

    // The box takes the height the frame leaves the page between its bars,
    // and follows the window; its content never makes the page taller.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ordersBox"));
    // With an Ignored vertical policy, AlignContainer stretches the box over the page's whole
    // height instead of placing it at its own height at the top.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, kBoxSpace, 0, kBoxSpace);
    boxLayout->addWidget(container);
    return new order_history::AlignContainer(box);
}

} // namespace korvo

#include "order_history_screen.moc"
