/*
 * Builds the result page of the upcoming-services search: a scrolling column with the vehicle's
 * picture and its title, VIN and mileage lines, above a ServicesMainSection. The section reads the
 * report held by the AppProvider and turns each non-empty part (service recommendations, recalls,
 * warranty items, issues) into a FoldingTile inside an UpcomingWhiteCard, then adds the banner.
 * Whether each tile is open is stored in the section's map under the tile's id, and each new tile
 * reads it back, so an open tile stays open when the content is built again. Each card grid gets a
 * fixed height computed from its card count, so no row is clipped. Both views listen to the
 * provider, and the page keeps its scroll area and section across builds.
 */
#include "pages/upcoming_services/upcoming_search_result_page.h"

#include "models/record_error.h"
#include "pages/screen_support.h"
#include "pages/upcoming_services/upcoming_cards.h"
#include "pages/upcoming_services/upcoming_services.h"
#include "pages/upcoming_services/upcoming_services_banner.h"
#include "providers/app_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "utils/reading_direction.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/rounded_box.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

namespace korvo {

namespace {

// The frame of a section: white at 80 %, rounded, with a faint shadow.
class UpcomingWhiteCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingWhiteCard)

public:
    UpcomingWhiteCard(QWidget *tile, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Corner radius of the rounded fill drawn in paintEvent.
    qreal m_radius;
};

// A result line: size 19, dark grey, at the start of the reading direction.
class VehicleDetails final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VehicleDetails)

public:
    // bold picks the bold weight; otherwise the line uses the default weight.
    VehicleDetails(bool bold, const QString &text, QWidget *parent = nullptr);
};

} // namespace

namespace {

// Pixel gaps between cards. kHeaderOverlap is how far the blue of a section header reaches below
// the header, behind the top of the content.
constexpr int kRecallGap = 8;
constexpr int kRecallRowGap = 10;
constexpr int kWarrantyRowGap = 7;
constexpr int kWarrantyCell = 130;
constexpr int kIssueGap = 10;
constexpr int kHeaderOverlap = 14;

// Ceiling division by the column count: with three columns, 7 cards give (7 + 2) / 3 = 3 rows and
// 0 cards give 0 rows.
int rowsOf(int count)
{
    return (count + ServicesMainSection::kColumns - 1) / ServicesMainSection::kColumns;
}

// Rows times row height plus a gap between each pair of rows. For example, 4 warranty cards in
// three columns make 2 rows: 130 * 2 + 7 = 267. No cards gives 0 rather than a negative gap.
int gridHeight(int count, int rowHeight, int rowGap)
{
    const int rows = rowsOf(count);
    return rows == 0 ? 0 : rowHeight * rows + rowGap * (rows - 1);
}

// The tile's title row: the title in the accent blue and the arrow that tells open from closed.
class TileHeader final : public QAbstractButton
{
public:
    // Checkable, so the checked state is the open state. FoldingTile listens to its toggled
    // signal, and setChecked here sets the starting state without a click.
    TileHeader(const QString &title, bool open)
    {
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setChecked(open);
        setText(title);
        setFont(InterText::fontFor(styled(22, QFont::DemiBold)));
        setMinimumHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 64}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Keeps 56 px clear on the arrow's side and 20 px on the other, swapping sides in
        // right-to-left.
        const QRect textRect = rect().adjusted(rtl ? 56 : 20, 0, rtl ? -20 : -56, 0);
        painter.setPen(brandBlue());
        painter.setFont(font());
        // The painter takes each text's own direction and does not mirror a
        // leading alignment: the side comes from the page's direction.
        painter.setLayoutDirection(layoutDirection());
        painter.drawText(textRect, int(startAligned()) | Qt::TextWordWrap, text());
        const QString arrow = sardel::IconFont::glyph(sardel::IconSet::MaterialCommunityIcons,
                                                      isChecked() ? u"chevron-up" : u"chevron-down");
        painter.setFont(sardel::IconFont::font(sardel::IconSet::MaterialCommunityIcons, 30));
        // A 36 px arrow box, 12 px from the left edge in right-to-left, or from the right edge
        // otherwise (width - 48 + 36 = width - 12).
        const QRect arrowRect = rtl ? QRect(12, 0, 36, height()) : QRect(width() - 48, 0, 36, height());
        painter.drawText(arrowRect, Qt::AlignCenter, arrow);
    }
};

// The open tile's content: the explanation on a blue box with rounded top
// corners, whose blue reaches behind the top of the content under it.
class SectionBody final : public QWidget
{
public:
    SectionBody(const QString &header, QWidget *content)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_header = new QWidget;
        auto *headerBox = new QVBoxLayout(m_header);
        headerBox->setContentsMargins(20, 16, 20, 16);
        m_text = new InterText(header, styled(18, std::nullopt, QColor(Qt::white)), Qt::AlignCenter);
        m_text->setObjectName(QStringLiteral("sectionHeader"));
        m_text->setWordWrap(true);
        headerBox->addWidget(m_text);
        column->addWidget(m_header);
        // The inset adds 10 px at the sides and bottom, so the content sits inside the card, and
        // none at the top, so the overlap of blue shows behind it.
        content->setContentsMargins(0, 0, 0, 0);
        auto *inset = new QWidget;
        auto *insetLayout = new QVBoxLayout(inset);
        insetLayout->setContentsMargins(10, 0, 10, 10);
        insetLayout->addWidget(content);
        column->addWidget(inset);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The nested layouts size a wrapped text for the width it had first:
        // its height follows the width it has now, so no line hides under the content.
        const QRect lines = QFontMetrics(m_text->font())
                                .boundingRect(QRect(0, 0, qMax(1, width() - 40), 100000),
                                              Qt::TextWordWrap | Qt::AlignCenter, m_text->text());
        // Setting the height only when it changes avoids starting a new layout pass on every
        // resize. setFixedHeight also sets the minimum height, which makes this comparison work.
        if (lines.height() != m_text->minimumHeight())
            m_text->setFixedHeight(lines.height());
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // QRect::bottom() is inclusive, hence the + 1. The blue then reaches kHeaderOverlap (14)
        // px further down, into the top of the inset.
        const QRectF blue(0, 0, width(), m_header->geometry().bottom() + 1 + kHeaderOverlap);
        painter.fillPath(topRoundedPath(blue, 12), brandBlue());
    }

private:
    QWidget *m_header;
    InterText *m_text;
};

// A section: its header row, and its body while open.
class FoldingTile final : public QWidget
{
public:
    FoldingTile(const QString &title, const QString &header, QWidget *content, bool open,
                std::function<void(bool)> onToggle)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *row = new TileHeader(title, open);
        row->setObjectName(QStringLiteral("sectionTitle"));
        column->addWidget(row);
        auto *body = new SectionBody(header, content);
        body->setObjectName(QStringLiteral("sectionBody"));
        body->setVisible(open);
        column->addWidget(body);
        // The body's visibility follows the header, and onToggle records the new state so a
        // rebuilt tile opens the same way.
        connect(row, &QAbstractButton::toggled, this, [body, onToggle = std::move(onToggle)](bool nowOpen) {
            body->setVisible(nowOpen);
            onToggle(nowOpen);
        });
    }
};

// Cards three to a row; the area is as high as its rows, so none is cut off.
QWidget *cardGrid(const std::vector<QWidget *> &cards, int cellHeight, int columnGap, int rowGap, int areaHeight,
                  const char *name)
{
    // Each card sits in a cell of fixed height with a stretch under it, so a shorter card stays at
    // the top of its cell. The caller passes areaHeight, normally the matching *Height function
    // for the same count.
    auto *area = new QWidget;
    area->setObjectName(QString::fromLatin1(name));
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(columnGap);
    grid->setVerticalSpacing(rowGap);
    for (int i = 0; i < int(cards.size()); ++i) {
        auto *cell = new QWidget;
        cell->setFixedHeight(cellHeight);
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->addWidget(cards[i]);
        cellLayout->addStretch();
        // Cards fill row by row: card i goes to row i / kColumns, column i % kColumns.
        grid->addWidget(cell, i / ServicesMainSection::kColumns, i % ServicesMainSection::kColumns);
    }
    // Equal stretch gives every column the same width, even in a last row that is only partly
    // filled.
    for (int c = 0; c < ServicesMainSection::kColumns; ++c)
        grid->setColumnStretch(c, 1);
    area->setFixedHeight(areaHeight);
    return area;
}

} // namespace

// ---- VehicleDetails

VehicleDetails::VehicleDetails(bool bold, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // A Latin title or VIN would follow its own direction: the start is the page's.
    auto *label = new InterText(text, styled(19, bold ? std::optional(QFont::Bold) : std::nullopt, darkGrey()),
                                startAligned());
    label->setObjectName(QStringLiteral("vehicleDetailsText"));
    label->setWordWrap(true);
    row->addWidget(label);
}

// ---- UpcomingWhiteCard

UpcomingWhiteCard::UpcomingWhiteCard(QWidget *tile, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("UpcomingWhiteCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tile);
    // The shadow is drawn outside the white fill painted below.
    addDropShadow(this, 12, QColor(0, 0, 0, 30));
}

void UpcomingWhiteCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An alpha of 204 out of 255 gives the white at 80 %.
    painter.setBrush(QColor(255, 255, 255, 204));
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

// ---- ServicesMainSection

ServicesMainSection::ServicesMainSection(AppProvider &app, QWidget *parent)
    : sardel::View(parent)
    , m_app(app)
{
    setObjectName(QStringLiteral("ServicesMainSection"));
    listen(&m_app);
    m_banner = keep(new UpcomingServicesBanner);
}

// A section with no stored state counts as closed, so every tile starts folded.
bool ServicesMainSection::isOpen(const QString &section) const
{
    const auto found = m_open.find(section);
    return found != m_open.end() && found->second;
}

void ServicesMainSection::setOpen(const QString &section, bool open)
{
    m_open[section] = open;
}

int ServicesMainSection::recallsHeight(int count)
{
    return gridHeight(count, RecallCard::kHeight, kRecallRowGap);
}

int ServicesMainSection::warrantyHeight(int count)
{
    return gridHeight(count, kWarrantyCell, kWarrantyRowGap);
}

int ServicesMainSection::issuesHeight(int count)
{
    return gridHeight(count, IssueItem::kHeight, kIssueGap);
}

QWidget *ServicesMainSection::section(const QString &id, const QString &title, const QString &header, QWidget *body)
{
    // The tile reads its state from the map when built, and its toggle writes the state back under
    // the same id.
    auto *tile = new FoldingTile(title, header, body, isOpen(id), [this, id](bool open) { setOpen(id, open); });
    tile->setObjectName(id);
    return new UpcomingWhiteCard(tile, 12);
}

QWidget *ServicesMainSection::build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a report, only the banner and the spacing below are added.
    if (m_app.glowmothReport) {
        const GlowmothReport &report = *m_app.glowmothReport;
        bool first = true;
        // Puts 10 px before each tile except the first, so there is no gap above the first tile.
        auto add = [&](QWidget *tile) {
            if (!first)
                column->addSpacing(10);
            first = false;
            column->addWidget(tile);
        };

        // A service list that is not an array, or is empty, gets no section. Each line is followed
        // by a 1 px divider with 10 px above and below it, and the 6 px bottom margin finishes the
        // last gap.
        if (report.serviceItems.is_array() && !report.serviceItems.empty()) {
            auto *list = new RoundedBox(Qt::white);
            auto *lines = new QVBoxLayout(list);
            lines->setContentsMargins(20, 16, 20, 6);
            lines->setSpacing(0);
            for (const auto &item : report.serviceItems) {
                auto *line = new InterText(record::qText(record::shownText(item)), styled(18, std::nullopt, darkGrey()));
                line->setObjectName(QStringLiteral("serviceItem"));
                line->setWordWrap(true);
                lines->addWidget(line);
                auto *divider = new QWidget;
                divider->setFixedHeight(1);
                fillBackground(divider, lightGrey());
                lines->addSpacing(10);
                lines->addWidget(divider);
                lines->addSpacing(10);
            }
            add(section(QStringLiteral("servicesSection"), sardel::tr("Services recommendations"),
                        sardel::tr("if_you_have_not_completed"), list));
        }

        if (!report.recalls.empty()) {
            std::vector<QWidget *> cards;
            for (const Recall &recall : report.recalls)
                cards.push_back(new RecallCard(recall));
            // Recall cards use the same gap between columns and between rows.
            add(section(QStringLiteral("recallsSection"), sardel::tr("recalls"), sardel::tr("safety_recalls_title"),
                        cardGrid(cards, RecallCard::kHeight, kRecallGap, kRecallGap,
                                 recallsHeight(int(cards.size())), "recallGrid")));
        }

        const auto &items = report.warrantyStatus.items;
        if (items.is_array() && !items.empty()) {
            const auto &colours = report.warrantyStatus.colors;
            std::vector<QWidget *> cards;
            for (std::size_t i = 0; i < items.size(); ++i) {
                // A colour list shorter than the items leaves the rest without a colour word.
                const QString colour =
                    colours.is_array() && i < colours.size() ? record::qText(record::shownText(colours[i])) : QString();
                cards.push_back(new WarrantyCardItem(record::qText(record::shownText(items[i])), colour));
            }
            // The warranty status text is the section's blue header, in place of a translated
            // explanation.
            add(section(QStringLiteral("warrantySection"), sardel::tr("warranty_status"),
                        QString::fromStdString(report.warrantyStatus.status),
                        cardGrid(cards, kWarrantyCell, kRecallGap, kWarrantyRowGap, warrantyHeight(int(cards.size())),
                                 "warrantyGrid")));
        }

        if (!report.issues.empty()) {
            std::vector<QWidget *> cards;
            for (const Issue &issue : report.issues)
                cards.push_back(IssueItem::of(issue));
            add(section(QStringLiteral("issuesSection"), sardel::tr("upcoming_issues"), sardel::tr("upcoming_details"),
                        cardGrid(cards, IssueItem::kHeight, kIssueGap, kIssueGap, issuesHeight(int(cards.size())),
                                 "issueGrid")));
        }
    }
    // The 210 px after the banner leaves fixed room at the bottom of the column.
    column->addSpacing(UpcomingServicesBanner::kTopGap);
    column->addWidget(m_banner);
    column->addSpacing(210);
    // A window taller than the sections leaves its room below them.
    column->addStretch(1);
    return content;
}

// ---- UpcomingSearchResultPage

UpcomingSearchResultPage::UpcomingSearchResultPage(QWidget *parent)
    : sardel::View(parent)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
{
    setObjectName(QStringLiteral("UpcomingSearchResultPage"));
    listen(&m_app);
    // The bar always shows, so the content width does not change when the content grows taller
    // than the window.
    m_scroll = keep(new sardel::ScrollArea);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The section is created once and added to each new list.
    m_section = keep(new ServicesMainSection(m_app));
}

QWidget *UpcomingSearchResultPage::build()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(10, 16, 10, 0);
    column->setSpacing(16);

    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("resultVehicle"));
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("resultPicture"));
    // The picture is scaled to device pixels and then tagged with the ratio, so it draws at 240 by
    // 120 logical pixels at most. At a ratio of 2 it is scaled into 480 by 240. If the image fails
    // to load, the label stays empty but keeps its 120 px height.
    QPixmap image = sardel::readPixmapFile(sardel::AppHost::assetPath(QStringLiteral("images/2.png")));
    if (!image.isNull()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap scaled = image.scaled(QSize(qRound(240 * ratio), qRound(120 * ratio)), Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        picture->setPixmap(scaled);
    }
    picture->setFixedHeight(120);
    row->addWidget(picture);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    // Without a report, the title line is blank and the mileage line holds only the space and the
    // translated word for miles.
    const GlowmothReport *report = m_app.glowmothReport ? &*m_app.glowmothReport : nullptr;
    lines->addStretch();
    lines->addWidget(new VehicleDetails(true, report ? QString::fromStdString(report->title) : QString()));
    lines->addWidget(new VehicleDetails(false, m_app.vin));
    lines->addWidget(new VehicleDetails(
        false, (report ? QString::fromStdString(report->mileage) : QString()) + QLatin1Char(' ') + sardel::tr("miles")));
    lines->addStretch();
    row->addLayout(lines, 1);
    column->addWidget(top);
    column->addWidget(m_section);
    // The list fills a window taller than its content: the room left over
    // goes below the rows instead of between them.
    column->addStretch(1);
    // The column is centred and no wider than kMaxWidth.
    m_scroll->setContent(centredColumn(list, UpcomingServices::kMaxWidth));

    // The returned widget wraps the scroll area with no margins.
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_scroll);
    return content;
}

} // namespace korvo

#include "upcoming_search_result_page.moc"
