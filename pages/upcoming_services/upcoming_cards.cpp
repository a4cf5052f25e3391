/*
 * Builds the three kinds of result card. An issue card shows its name, three repair costs and a
 * difficulty picture. A warranty card splits a warranty text into title and years and shows an
 * active or expired status. A recall card shows a recall number and a link that opens the full
 * recall. Each card has a fixed height and paints its own white rounded background through
 * paintCard with radius 10; the warranty and recall cards also get a drop shadow. Shared helpers
 * make word-wrapped labels, and CardWrappingLink lets a link's text wrap inside its card's width.
 */
#include "pages/upcoming_services/upcoming_cards.h"

#include "models/record_error.h"
#include "pages/screen_support.h"
#include "pages/upcoming_services/recall_screen.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/palette.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/navigation.h"
#include "widgets/rounded_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvo {

namespace {

// A label and, when given, its value centred under it.
class IssueTitleColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IssueTitleColumn)

public:
    explicit IssueTitleColumn(const QString &label, const QString &value = QString(), QWidget *parent = nullptr);
};

} // namespace

namespace {

namespace KORVO_UNIT {
const QString kMontserrat = QStringLiteral("Montserrat");
} // namespace KORVO_UNIT
const QColor kGreen(0xFF2E7D32);
// A lower-case marker: getTitle and getYears split on it with a case-sensitive search.
const QString kWarranty = QStringLiteral("warranty");

// The whole widget rect is filled with no pen, so only the white rounded shape is drawn; the
// card's child widgets paint over it.
void paintCard(QWidget *widget, qreal radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

// Passing a null name leaves the label's object name unset.
InterText *wrapped(const QString &text, const TextStyle &style, Qt::Alignment alignment, const char *name = nullptr)
{
    auto *label = new InterText(text, style, alignment);
    label->setWordWrap(true);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A link-like button whose words wrap when its card is narrow: a long
// translation ("Ver detalles de la llamada a revisión") never makes the card,
// and with it the row of cards, wider than the page.
class CardWrappingLink final : public QPushButton
{
public:
    CardWrappingLink(const QString &text, const TextStyle &style)
    {
        setAccessibleName(text);
        setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 0);
        QLabel *label = wrapped(text, style, Qt::AlignCenter, "linkText");
        // Mouse events pass through the label, so a click anywhere on the text reaches the button
        // and emits clicked.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    // Reporting height-for-width lets the parent layout ask how tall the link must be at the width
    // it gives. A narrower card then gets a link two lines tall instead of one wide line.
    bool hasHeightForWidth() const override { return true; }
    // The layout computes the height from the label's wrapping at that width, margins included.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

} // namespace

// ---- IssueTitleColumn

IssueTitleColumn::IssueTitleColumn(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // The label is aligned to the leading side, so it follows right-to-left pages; the value below
    // it is centred.
    column->addWidget(wrapped(label, styled(16, QFont::Medium, darkGrey(), KORVO_UNIT::kMontserrat), Qt::AlignLeading, "issueLabel"));
    if (!value.isEmpty())
        column->addWidget(wrapped(value, styled(16, std::nullopt, darkGrey(), KORVO_UNIT::kMontserrat), Qt::AlignCenter, "issueValue"));
}

// ---- IssueItem

IssueItem::IssueItem(const QString &issueName, const QString &labourCost, const QString &totalCost,
                     const QString &partsCost, const QString &difficulty, const QString &percent, QWidget *parent)
    : QWidget(parent)
    , m_difficulty(difficulty)
{
    setObjectName(QStringLiteral("IssueItem"));
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 16, 14, 16);
    column->setSpacing(14);
    // The percent and the name are joined by a space. For example, percent "40%" and name "Brakes"
    // give "40% Brakes".
    column->addWidget(new IssueTitleColumn(sardel::tr("Issue:"), percent + QLatin1Char(' ') + issueName));
    // A label with no value serves as the heading for the three cost rows below it.
    column->addWidget(new IssueTitleColumn(sardel::tr("Cost of repair:")));
    const std::pair<const char *, QString> costs[] = {{"Total", totalCost}, {"Labor", labourCost}, {"Parts", partsCost}};
    for (const auto &[key, value] : costs) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addStretch();
        row->addWidget(new InterText(sardel::tr(key) + QLatin1Char(' '), styled(16, std::nullopt, darkGrey(), KORVO_UNIT::kMontserrat)));
        auto *amount = new InterText(value, styled(16, QFont::DemiBold, darkGrey(), KORVO_UNIT::kMontserrat));
        // The object name comes from the untranslated key, giving "costTotal", "costLabor" and
        // "costParts" in every language.
        amount->setObjectName(QStringLiteral("cost") + QString::fromLatin1(key));
        row->addWidget(amount);
        row->addStretch();
        column->addLayout(row);
    }
    // The stretch pushes the difficulty label and picture to the bottom of the fixed 410-pixel
    // card.
    column->addStretch();
    column->addWidget(wrapped(sardel::tr("repair_difficulty"), styled(16, QFont::Medium, darkGrey(), KORVO_UNIT::kMontserrat),
                              Qt::AlignCenter, "repairDifficulty"));
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("difficultyPicture"));
    picture->setAlignment(Qt::AlignCenter);
    // The picture is images/<difficulty>.png in the app's assets. An empty difficulty, or a file
    // that cannot be read, leaves the label without a pixmap.
    if (!difficulty.isEmpty()) {
        QPixmap image = sardel::readPixmapFile(
            sardel::AppHost::assetPath(QStringLiteral("images/") + difficulty + QStringLiteral(".png")));
        if (!image.isNull()) {
            const qreal ratio = devicePixelRatioF();
            // The image is scaled in device pixels and then tagged with the ratio. At ratio 2 the
            // pixmap is 140 pixels tall and shows as 70 logical pixels, sharp on dense screens.
            QPixmap scaled = image.scaledToHeight(qRound(70 * ratio), Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            picture->setPixmap(scaled);
        }
    }
    // The height is fixed at 72 whether or not a picture was loaded, so cards with and without one
    // keep the same layout.
    picture->setFixedHeight(72);
    column->addWidget(picture);
}

IssueItem *IssueItem::of(const Issue &issue)
{
    QString difficulty;
    try {
        difficulty = QString::fromStdString(issue.getRepairDifficulty());
    } catch (const RecordError &) {
        // A percent without a number has no difficulty to show; the rest of the card still does.
    }
    // The difficulty is the only field read inside the try; the other fields are read as they are.
    return new IssueItem(QString::fromStdString(issue.name), QString::fromStdString(issue.labourCost),
                         QString::fromStdString(issue.total), QString::fromStdString(issue.partsCost), difficulty,
                         QString::fromStdString(issue.percent));
}

void IssueItem::paintEvent(QPaintEvent *)
{
    paintCard(this, 10);
}

// ---- WarrantyCardItem

QString WarrantyCardItem::getTitle(const QString &warranty)
{
    // An example: for "Powertrain warranty 5 years", at is 11 and the title is "Powertrain".
    const qsizetype at = warranty.indexOf(kWarranty);
    return (at < 0 ? warranty : warranty.left(at)).trimmed();
}

QString WarrantyCardItem::getYears(const QString &warranty)
{
    const qsizetype at = warranty.indexOf(kWarranty);
    if (at < 0)
        return QString();
    // Continuing the example: mid(11) is "warranty 5 years", the marker is removed and the text is
    // trimmed to "5 years". remove also drops any later occurrence of the marker.
    return warranty.mid(at).remove(kWarranty).trimmed();
}

WarrantyCardItem::WarrantyCardItem(const QString &warranty, const QString &colour, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WarrantyCardItem"));
    setFixedHeight(kHeight);
    addDropShadow(this, 8, QColor(0, 0, 0, 70));
    // The comparison is exact and case-sensitive, so "Red" counts as active and gets the blue
    // tint.
    const bool expired = colour == QStringLiteral("red");
    const QColor tint = colour == QStringLiteral("green") ? kGreen : expired ? darkErrorRed() : brandBlue();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(wrapped(getTitle(warranty), styled(17, std::nullopt, darkGrey()), Qt::AlignCenter, "warrantyTitle"));
    column->addWidget(wrapped(getYears(warranty), styled(19, QFont::DemiBold, darkGrey()), Qt::AlignCenter, "warrantyYears"));
    column->addStretch();
    auto *status = new QHBoxLayout;
    status->setSpacing(4);
    status->addStretch();
    QLabel *icon = sardel::IconFont::label(sardel::IconSet::MaterialCommunityIcons,
                                           expired ? u"close-circle" : u"check-circle", 28, tint);
    icon->setObjectName(expired ? QStringLiteral("warrantyCross") : QStringLiteral("warrantyTick"));
    // The tint is also stored as a dynamic property on the icon, so it can be read back from the
    // widget.
    icon->setProperty("tint", tint);
    status->addWidget(icon);
    // Fixed texts: the card reads the same in every language.
    auto *label = new InterText(expired ? QStringLiteral("Expired") : QStringLiteral("Active"),
                                styled(12, QFont::Medium, tint));
    label->setObjectName(QStringLiteral("warrantyStatusLabel"));
    status->addWidget(label);
    status->addStretch();
    column->addLayout(status);
}

void WarrantyCardItem::paintEvent(QPaintEvent *)
{
    paintCard(this, 10);
}

// ---- RecallCard

RecallCard::RecallCard(Recall recall, QWidget *parent)
    : QWidget(parent)
    , m_recall(std::move(recall))
{
    setObjectName(QStringLiteral("RecallCard"));
    // The card keeps 110 pixels whatever its text. The margins set below leave room for the
    // wrapped title and link inside that height.
    setFixedHeight(kHeight);
    addDropShadow(this, 8, QColor(0, 0, 0, 40));
    auto *column = new QVBoxLayout(this);
    // Room in the card's fixed height for a title and a link that each wrap
    // to two lines in the longer translations.
    column->setContentsMargins(12, 6, 12, 2);
    column->setSpacing(0);
    column->addWidget(wrapped(sardel::tr("recall_number"), styled(16, std::nullopt, darkGrey()), Qt::AlignCenter));
    column->addWidget(wrapped(QString::fromStdString(m_recall.recallNumber), styled(18, QFont::Medium, darkGrey()),
                              Qt::AlignCenter, "recallNumber"));
    auto *details = new CardWrappingLink(sardel::tr("view_recall_details"), styled(16, QFont::Medium, brandBlue()));
    details->setObjectName(QStringLiteral("viewRecallDetails"));
    details->setCursor(Qt::PointingHandCursor);
    // The card is the connection's context, so the connection ends with the card.
    connect(details, &QPushButton::clicked, this, &RecallCard::openDetails);
    // The card's whole width, its text centred inside: the height it is given
    // is then the one its wrapped text needs at that width.
    column->addWidget(details);
}

void RecallCard::openDetails()
{
    // RecallScreen takes its Recall by value, so the new screen gets its own copy and does not
    // depend on the card staying alive.
    navigateTo(this, new RecallScreen(m_recall));
}

void RecallCard::paintEvent(QPaintEvent *)
{
    paintCard(this, 10);
}

} // namespace korvo

#include "upcoming_cards.moc"
