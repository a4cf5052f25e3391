/*
 * Draws the upsell card under the upcoming-services result and runs its upgrade button. The card
 * is painted as a gradient with a picture that reaches past one side; which side depends on
 * whether the locale is Arabic. The texts widget and the UpgradeButton are children placed by hand
 * in placeButton, not by a layout. buildTexts remakes the texts whenever the locale changes and
 * then places them again; resizes and layout-direction changes also place them again. A click runs
 * upgradeToPremium, which holds the button in its loading state while it checks the back end for
 * an existing report, then routes the user.
 */
#include "pages/upcoming_services/upcoming_services_banner.h"

#include "models/vehicle.h"
#include "pages/auth/create_account_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "providers/data_validator.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/helpers.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/navigation.h"

#include <QCoroTask>
#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvo {

namespace {

// Base button size 247 by 50, its distance from the card's side and bottom edges, and the badge
// size.
constexpr int kButtonWidth = 247;
constexpr int kButtonHeight = 50;
constexpr int kButtonInset = 25;
constexpr int kButtonBottom = 20;
constexpr int kBadgeSize = 46;
// Room between the button's text and its round ends.
constexpr int kButtonPadding = 12;

// The white upgrade button: its text in the accent blue, or a turning arc while loading.
class UpgradeButton final : public QAbstractButton
{
public:
    UpgradeButton()
    {
        setObjectName(QStringLiteral("upgradeToPremium"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kButtonWidth, kButtonHeight);
        setFont(InterText::fontFor(styled(18, QFont::DemiBold)));
        // The arc's animation is created and stopped at once, so it runs only between
        // setLoading(true) and setLoading(false).
        m_turn = sardel::Animation::repeating(this, 0, 360, 1000, false, [this](double angle) {
            m_angle = angle;
            update();
        });
        m_turn->stop();
    }

    void setLoading(bool loading)
    {
        m_loading = loading;
        if (loading)
            m_turn->start();
        else
            m_turn->stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A pressed button is filled with a pale blue instead of white.
        painter.setBrush(isDown() ? QColor(0xFFE8F1F8) : QColor(Qt::white));
        const qreal radius = kButtonHeight / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        if (m_loading) {
            // The arc is a 22 by 22 square centred in the button. Angles are in sixteenths of a
            // degree, so 270 * 16 draws three quarters of a ring. The start, -m_angle, turns
            // clockwise as the animation's angle grows.
            const QRectF arc(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22);
            painter.setPen(QPen(brandBlue(), 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(arc, int(-m_angle * 16), 270 * 16);
            return;
        }
        painter.setPen(brandBlue());
        // The button was sized for its text; smaller only if even that was not enough.
        const QRect box = textBox(size());
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        painter.setFont(fontFitting(font(), box, flags, text(), 11));
        painter.drawText(box, flags, text());
    }

public:
    // Its size for its text: 247 by 50, wider for a longer text up to
    // `maxWidth`, and beyond that taller, its text wrapped, with room kept
    // round the text all the same.
    QSize sizeFor(int maxWidth) const
    {
        // Example with inset() at 31 and maxWidth 300: a text 150 px wide needs 212 and gets 247
        // by 50. A text 220 px wide needs 282 and gets 282 by 50. A text 400 px wide needs 462, so
        // it is wrapped at 300 - 62 = 238 px and the button becomes 300 wide and the wrapped
        // height plus 24, but never less than 50.
        const QFontMetrics metrics(font());
        const int widest = std::max(kButtonWidth, maxWidth);
        const int oneLine = metrics.horizontalAdvance(text()) + 2 * inset();
        if (oneLine <= kButtonWidth)
            return {kButtonWidth, kButtonHeight};
        if (oneLine <= widest)
            return {oneLine, kButtonHeight};
        // The 10000 px height only gives the wrapping room to measure; just the height of the
        // result is used.
        const QRect wrapped =
            metrics.boundingRect(QRect(0, 0, widest - 2 * inset(), 10000), Qt::AlignCenter | Qt::TextWordWrap, text());
        return {widest, std::max(kButtonHeight, wrapped.height() + 2 * kButtonPadding)};
    }

private:
    // 50 / 2 + 12 / 2 = 31: the radius of a round end plus half the padding.
    static int inset() { return kButtonHeight / 2 + kButtonPadding / 2; }
    static QRect textBox(QSize size)
    {
        return QRect(QPoint(0, 0), size).adjusted(inset(), kButtonPadding / 2, -inset(), -kButtonPadding / 2);
    }

private:
    bool m_loading = false;
    double m_angle = 0;
    sardel::Animation *m_turn;
};

// A white round badge with a record picture, and its label.
QWidget *feature(const char *picture, const QString &label)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // A border radius of half the 46 px badge makes the white badge a circle.
    auto *badge = new QLabel;
    badge->setObjectName(QStringLiteral("featureBadge"));
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel { background: white; border-radius: %1px; }").arg(kBadgeSize / 2));
    QPixmap image = sardel::readPixmapFile(
        sardel::AppHost::assetPath(QStringLiteral("images/icons/%1_records.png").arg(QLatin1String(picture))));
    if (!image.isNull()) {
        // The picture is scaled to 26 logical pixels times the device pixel ratio and tagged with
        // that ratio, so it shows 26 px high and sharp on dense screens.
        const qreal ratio = badge->devicePixelRatioF();
        QPixmap scaled = image.scaledToHeight(qRound(26 * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        badge->setPixmap(scaled);
    }
    row->addWidget(badge);
    auto *text = new InterText(label, styled(17, QFont::Medium, QColor(Qt::white)));
    text->setObjectName(QStringLiteral("featureLabel"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return box;
}

} // namespace


UpcomingServicesBanner::UpcomingServicesBanner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UpcomingServicesBanner"));
    setFixedHeight(kCardHeight);
    // The button is a plain child outside any layout; placeButton sets its size and position.
    auto *button = new UpgradeButton;
    button->setParent(this);
    m_button = button;
    QPointer<UpcomingServicesBanner> self(this);
    connect(m_button, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->upgradeToPremium();
    });
    // Kept across the result's rebuilds, the banner follows a language switch itself.
    connect(&sardel::Translations::instance(), &sardel::Translations::localeChanged, this, [self] {
        if (self)
            self->buildTexts();
    });
    buildTexts();
}

void UpcomingServicesBanner::buildTexts()
{
    // Deleting the old texts widget removes its labels as well; on the first call m_texts is still
    // null.
    delete m_texts;
    m_texts = new QWidget(this);
    m_texts->setObjectName(QStringLiteral("bannerTexts"));
    auto *column = new QVBoxLayout(m_texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    auto *title = new InterText(sardel::tr("Check Your Vehicle Today"), styled(25, QFont::Bold, QColor(Qt::white)));
    title->setObjectName(QStringLiteral("bannerTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    auto *grid = new QGridLayout;
    // The two columns share the width: a long label wraps only when half is not enough.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(16);
    grid->addWidget(feature("owner", sardel::tr("Number of Owners")), 0, 0);
    grid->addWidget(feature("title", sardel::tr("Title Records")), 0, 1);
    grid->addWidget(feature("service", sardel::tr("Service Records")), 1, 0);
    grid->addWidget(feature("auction", sardel::tr("Auction Records")), 1, 1);
    column->addLayout(grid);
    column->addStretch();
    m_texts->show();
    // The button's text comes from the translations too, so it changes here. Raising the button
    // keeps it above the new texts widget.
    if (m_button) {
        m_button->setText(sardel::tr("Upgrade to premium today"));
        m_button->raise();
    }
    placeButton();
    update();
}

UpcomingServicesBanner::TitleParts UpcomingServicesBanner::parseTitle(const QString &title)
{
    // Empty parts are kept, so "2018  Ford F-150" with two blanks gives year "2018", an empty make
    // and model "Ford".
    const QStringList parts = title.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return {};
    return {parts[0], parts[1], parts[2]};
}

bool UpcomingServicesBanner::arabic() const
{
    // The picture side depends on the locale's language, not on the widget's layout direction.
    return sardel::Translations::instance().locale().language == QStringLiteral("ar");
}

QRect UpcomingServicesBanner::cardRect() const
{
    // The picture reaches beyond the card on its side: the card leaves that much room.
    return arabic() ? rect().adjusted(kPictureOverhang, 0, 0, 0) : rect().adjusted(0, 0, -kPictureOverhang, 0);
}

void UpcomingServicesBanner::placeButton()
{
    const QRect card = cardRect();
    // The texts and the button keep to the side away from the picture.
    const int width = qMax(0, int(card.width() * 0.6) - kButtonInset);
    QSize button(kButtonWidth, kButtonHeight);
    if (m_button) {
        button = static_cast<UpgradeButton *>(m_button.data())->sizeFor(width);
        m_button->setFixedSize(button);
        // Arabic places the button against the card's right edge, and other languages against its
        // left edge. With the 320 px card height and a 50 px button, its top is at 320 - 20 - 50 =
        // 250.
        const int x = arabic() ? card.right() + 1 - kButtonInset - button.width() : card.left() + kButtonInset;
        m_button->move(x, card.bottom() + 1 - kButtonBottom - button.height());
    }
    if (m_texts) {
        const int textX = arabic() ? card.right() + 1 - kButtonInset - width : card.left() + kButtonInset;
        // The texts start 24 px down and end 12 px above the button. With a 50 px button that
        // gives 320 - 24 - 20 - 50 - 12 = 214 px.
        m_texts->setGeometry(textX, 24, width, qMax(0, card.height() - 24 - kButtonBottom - button.height() - 12));
    }
}

void UpcomingServicesBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void UpcomingServicesBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A layout-direction change places the button and texts again from the current card rectangle.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeButton();
}

void UpcomingServicesBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(cardRect());
    // The gradient runs from the card's left edge to its right edge, getting lighter and more
    // transparent towards the picture side.
    QLinearGradient gradient(card.topLeft(), card.topRight());
    gradient.setColorAt(0, QColor(0xFF003D73));
    gradient.setColorAt(0.55, QColor(0xE60071BC));
    gradient.setColorAt(1, QColor(0x9942A5F5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(card, 16, 16);

    const QImage picture =
        sardel::readImageFile(sardel::AppHost::assetPath(QStringLiteral("images/recall-upsell.png")));
    if (picture.isNull())
        return;
    // The picture is at most 45% of the banner's width and its full height, keeps its aspect
    // ratio, and sits on the bottom edge. In Arabic it is mirrored and drawn at the left.
    const QSizeF size = QSizeF(picture.size()).scaled(QSizeF(width() * 0.45, height()), Qt::KeepAspectRatio);
    const qreal x = arabic() ? 0 : width() - size.width();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(x, height() - size.height()), size), arabic() ? picture.mirrored(true, false) : picture);
}

void UpcomingServicesBanner::setLoading(bool loading)
{
    m_loading = loading;
    // The cast depends on m_button holding the UpgradeButton made in the constructor; that is the
    // only value it is given here.
    static_cast<UpgradeButton *>(m_button.data())->setLoading(loading);
}

sardel::Step<> UpcomingServicesBanner::upgradeToPremium()
{
    co_await sardel::bindToScreen(this);
    // A press while the check runs is ignored, because m_loading stays true until every exit path
    // below clears it.
    if (m_loading)
        co_return;
    AppProvider &app = sardel::Providers::instance().lookup<AppProvider>();
    setLoading(true);
    bool exists = false;
    try {
        // Both failure paths clear loading and end the step without routing anywhere.
        exists = co_await DataValidator::checkReportExistsLive(app);
    } catch (const sardel::Abandoned &) {
        // The session ended meanwhile: nothing to decide for it.
        setLoading(false);
        co_return;
    } catch (const std::exception &error) {
        // Without the report list nothing can be decided: the button is ready for another try.
        printl(std::string("The report list could not be checked: ") + error.what(), LogType::error);
        setLoading(false);
        co_return;
    }
    setLoading(false);
    if (exists) {
        // An existing report switches to tab 1 with the reports shown, and a toast tells the user
        // why.
        app.setSelectedIndex(1);
        app.setShowReports(true);
        Toaster::showToast(sardel::tr("Report already exists"));
        co_return;
    }
    // Year, make and model come from the first three words of the title; without a report, or with
    // a shorter title, all three are empty.
    const QString title = app.glowmothReport ? QString::fromStdString(app.glowmothReport->title) : QString();
    const TitleParts parts = parseTitle(title);
    Vehicle vehicle;
    vehicle.vin = app.vin.toStdString();
    vehicle.year = parts.year.toStdString();
    vehicle.make = parts.make.toStdString();
    vehicle.model = parts.model.toStdString();
    app.beginLookup().showVehicle(std::move(vehicle));

    // Signed in means both a uid and a profile email are present; missing either leads to account
    // creation.
    const bool signedIn = !app.firebaseUid.isEmpty() && !app.userProfile.email.empty();
    if (!signedIn) {
        navigateTo(this, new CreateAccountScreen(true, false));
        co_return;
    }
    // A user with at least one credit goes straight to report generation.
    if (app.userProfile.credits.value_or(0) > 0) {
        navigateTo(this, new GenerateReportScreen());
        co_return;
    }
    // A failed plan fetch is only logged, and the checkout opens with whatever plans are present.
    if (app.plans.empty()) {
        try {
            co_await app.getPlans();
        } catch (const std::exception &error) {
            printl(std::string("The plans could not be loaded: ") + error.what(), LogType::error);
        }
    }
    openFirstPlanCheckout(this, app);
}

} // namespace korvo
