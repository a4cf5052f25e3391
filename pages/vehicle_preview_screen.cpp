#include "pages/vehicle_preview_screen.h"

#include "app/inapp_purchase.h"
#include "config/config.h"
#include "kelt/box.h"
#include "models/decode_report.h"
#include "pages/auth/create_account_screen.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/error_vin/error_vin_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/preview_photo.h"
#include "pages/record_card_item.h"
#include "pages/vehicle_fact_tile.h"
#include "providers/app_provider.h"
#include "providers/data_validator.h"
#include "providers/db_provider.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/data_and_patterns.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/reading_direction.h"
#include "utils/text_styles.h"
#include "utils/url_opener.h"
#include "widgets/inter_text.h"
#include "widgets/navigation.h"
#include "widgets/quiet_scroll_bar.h"
#include "widgets/korvo_appbar.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/rounded_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>

namespace korvo {

namespace {

constexpr int kPreviewMaxWidth = 1200;
constexpr int kButtonRowHeight = 70;
constexpr int kHeaderWithPhoto = 258;
constexpr int kHeaderWithoutPhoto = 190;
constexpr int kHeaderRadius = 25;
constexpr int kPreviewLogoWidth = 140;
constexpr int kPhotoWidth = 200;
constexpr int kPhotoHeight = 170;
constexpr int kPhotoRadius = 15;
// The photo card sits this far from the leading edge and reaches this far up
// into the header; the header's second row starts beside it.
constexpr int kPhotoInset = 20;
constexpr int kPhotoIntoHeader = 120;
constexpr int kBesidePhoto = 240;
// A second line of the vehicle name.
constexpr int kNameLineHeight = 30;
constexpr int kRecordRowHeight = 140;
constexpr int kRecordSpacing = 5;
constexpr int kSpecRowHeight = 90;
constexpr int kSpecRowSpacing = 25;
constexpr int kSpecColumnSpacing = 15;
// Photos of the cache are named after the VIN; nothing else may reach the path.
const QRegularExpression kCacheName(QStringLiteral("^[A-Z0-9]+$"));

const char *const kSkippedKeys[] = {"id",    "vin",        "source", "report_theme", "year",
                                    "make",  "model",      "error_code", "valid",   "logoUrl"};

QColor brand()
{
    return brandBlue();
}

// Text placed on the leading side whatever the text's own direction: a VIN or
// a vehicle name stays on the right in Arabic too.
Qt::Alignment leadingText(Qt::Alignment vertical = Qt::AlignVCenter)
{
    return (QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | vertical;
}

bool rightToLeft(const QWidget *widget)
{
    return widget->layoutDirection() == Qt::RightToLeft;
}

// `rect` laid out from the left, placed from the right edge of a parent `width`
// wide in right-to-left languages.
QRect leading(const QRect &rect, int width, bool rtl)
{
    return rtl ? QRect(width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()) : rect;
}

// A soft shadow under a rounded shape: a few widening, fading outlines.
void paintSoftShadow(QPainter &painter, const QRectF &shape, qreal radius, int spread = 4)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = spread; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawRoundedRect(shape.adjusted(-i, -i + 1, i, i + 1), radius + i, radius + i);
    }
    painter.restore();
}

// A text that shrinks from its style's size down to `minSize` until it fits its
// width in at most `maxLines` lines and its box: `boxLines` lines of the
// style's size high (all of `maxLines` unless given), so that a smaller font
// may take more lines inside the same box without spilling over its neighbours.
class FittedText final : public QLabel
{
public:
    FittedText(const QString &content, const TextStyle &textStyle, qreal minSize, int maxLines,
               Qt::Alignment alignment = leadingText(), int boxLines = 0)
        : QLabel(content)
        , m_style(textStyle)
        , m_minSize(minSize)
        , m_maxLines(std::max(1, maxLines))
    {
        const int box = boxLines > 0 ? std::min(boxLines, m_maxLines) : m_maxLines;
        setTextFormat(Qt::PlainText);
        setAlignment(alignment);
        setWordWrap(m_maxLines > 1);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, m_style.color.value_or(Qt::black));
        setPalette(palette);
        setFont(InterText::fontFor(m_style));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(box * QFontMetrics(font()).height());
    }

    int fittedSize() const { return font().pixelSize(); }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(InterText::fontFor(m_style));
        return {metrics.horizontalAdvance(text()), height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        fit();
        QLabel::resizeEvent(event);
    }

private:
    bool fits(const QFont &candidate, int room) const
    {
        const QFontMetrics metrics(candidate);
        if (m_maxLines == 1)
            return metrics.horizontalAdvance(text()) <= room;
        for (const QString &word : text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(word) > room)
                return false;
        const QRect needed = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text());
        return needed.height() <= std::min(m_maxLines * metrics.lineSpacing(), height()) + 1;
    }

    void fit()
    {
        const int room = std::max(1, contentsRect().width());
        TextStyle tried = m_style;
        const int largest = int(std::lround(m_style.size.value_or(InterText::kDefaultSize)));
        const int smallest = std::max(1, int(std::lround(m_minSize)));
        int chosen = smallest;
        for (int size = largest; size >= smallest; --size) {
            tried.size = size;
            if (fits(InterText::fontFor(tried), room)) {
                chosen = size;
                break;
            }
        }
        tried.size = chosen;
        const QFont wanted = InterText::fontFor(tried);
        if (wanted != font())
            setFont(wanted);
    }

    TextStyle m_style;
    qreal m_minSize;
    int m_maxLines;
};

// The brand-blue header band with its top corners rounded.
class HeaderBand final : public QWidget
{
public:
    HeaderBand() { setObjectName(QStringLiteral("header")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(topRoundedPath(QRectF(rect()), kHeaderRadius), brand());
    }
};

// The record row's band: white with rounded top corners, or nothing over a photo.
class RecordBand final : public QWidget
{
public:
    explicit RecordBand(bool filled)
        : m_filled(filled)
    {
        setObjectName(QStringLiteral("recordRow"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_filled)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(topRoundedPath(QRectF(rect()), kHeaderRadius), Qt::white);
    }

private:
    bool m_filled;
};

// The maker's logo on a small white card.
class LogoCard final : public QWidget
{
public:
    explicit LogoCard(sardel::NetworkImage *logo)
    {
        setObjectName(QStringLiteral("logoCard"));
        setFixedSize(kPreviewLogoWidth - 20, 90);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(logo);
        logo->show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// The stack of the main view: header, record row, grid and photo card, placed
// by hand because the photo card overlaps the header.
class PreviewStack final : public QWidget
{
public:
    struct Parts
    {
        QWidget *header = nullptr;
        QWidget *records = nullptr;
        QWidget *grid = nullptr;
        QWidget *photo = nullptr; // null without a photo
        QLabel *name = nullptr;
    };

    PreviewStack(Parts parts, int shift, bool withPhoto)
        : m_parts(parts)
        , m_shift(shift)
        , m_withPhoto(withPhoto)
    {
        setObjectName(QStringLiteral("mainView"));
        for (QWidget *part : {m_parts.header, m_parts.records, m_parts.grid, m_parts.photo})
            if (part)
                part->setParent(this);
        // Drawn in this order: the photo card over everything.
        if (m_parts.photo)
            m_parts.photo->raise();
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            place();
    }

private:
    void place()
    {
        const int w = width();
        const bool rtl = rightToLeft(this);
        const int header = (m_withPhoto ? kHeaderWithPhoto : kHeaderWithoutPhoto) + m_shift;
        m_parts.header->setGeometry(0, 0, w, header);
        if (m_parts.name)
            m_parts.name->setMaximumWidth(int(w * 0.65));
        int recordsBottom;
        if (m_withPhoto) {
            const QRect photo(kPhotoInset, header - kPhotoIntoHeader, kPhotoWidth, kPhotoHeight);
            m_parts.photo->setGeometry(leading(photo, w, rtl));
            const QRect records(kBesidePhoto, header + 5, std::max(0, w - kBesidePhoto - kPhotoInset), kRecordRowHeight);
            m_parts.records->setGeometry(leading(records, w, rtl));
            recordsBottom = records.bottom() + 1;
        } else {
            // The white band overlaps the header's foot with its round corners.
            const QRect records(0, header - kHeaderRadius, w, kRecordRowHeight + kHeaderRadius);
            m_parts.records->setGeometry(records);
            recordsBottom = records.bottom() + 1;
        }
        const int gridTop = recordsBottom + 10;
        m_parts.grid->setGeometry(0, gridTop, w, std::max(0, height() - gridTop));
    }

    Parts m_parts;
    int m_shift;
    bool m_withPhoto;
};

// The picture of a record card in a white circle with a soft grey shadow.
class RecordIcon final : public QWidget
{
public:
    explicit RecordIcon(const QString &iconKey)
    {
        setObjectName(QStringLiteral("recordIcon"));
        setFixedSize(70, 68);
        const QString path = sardel::AppHost::assetPath(QStringLiteral("images/icons/") + iconKey + QStringLiteral(".png"));
        m_picture = sardel::readImageFile(path);
        setAccessibleName(iconKey);
    }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF circle((width() - 60) / 2.0, 2, 60, 60);
        painter.setPen(Qt::NoPen);
        for (int i = 4; i >= 1; --i) {
            painter.setBrush(QColor(0, 0, 0, 12));
            painter.drawEllipse(circle.adjusted(-i, -i + 2, i, i + 2));
        }
        painter.setBrush(Qt::white);
        painter.drawEllipse(circle);
        if (m_picture.isNull())
            return;
        const qreal h = 30;
        const qreal w = h * m_picture.width() / std::max(1, m_picture.height());
        painter.drawImage(QRectF(circle.center().x() - w / 2, circle.center().y() - h / 2, w, h), m_picture);
    }

private:
    QImage m_picture;
};

// A button of the foot row: filled (Save / Delete) or white with a soft shadow
// ("Check records"); the filled one shows a small spinner while it works.
class FootButton final : public QAbstractButton
{
public:
    FootButton(const QString &label, QColor fill, QColor ink, bool busy, std::function<void()> onTap)
        : m_fill(fill)
        , m_ink(ink)
        , m_busy(busy)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kButtonRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(busy ? QString() : label);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
        if (m_busy)
            sardel::Animation::repeating(this, 0, 360, 900, false, [this](double angle) {
                m_angle = angle;
                update();
            });
    }
    bool isBusy() const { return m_busy; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
        if (m_fill == QColor(Qt::white))
            paintSoftShadow(painter, area, 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(area, 8, 8);
        if (m_busy) {
            QPen pen(m_ink, 2.5);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            const QRectF spinner(area.center().x() - 10, area.center().y() - 10, 20, 20);
            painter.drawArc(spinner, int(-m_angle * 16), 270 * 16);
            return;
        }
        painter.setPen(m_ink);
        painter.setFont(InterText::fontFor(styled(20, QFont::DemiBold, Qt::black)));
        painter.drawText(area, Qt::AlignCenter, text());
    }

private:
    QColor m_fill;
    QColor m_ink;
    bool m_busy;
    double m_angle = 0;
};

QString valueText(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

bool skippedValue(const nlohmann::ordered_json &value)
{
    if (value.is_null())
        return true;
    if (value.is_string()) {
        const std::string &s = value.get_ref<const std::string &>();
        return s.empty() || s == "N/A";
    }
    return (value.is_object() || value.is_array()) && value.empty();
}

bool skippedKey(const std::string &key)
{
    return std::any_of(std::begin(kSkippedKeys), std::end(kSkippedKeys), [&](const char *k) { return key == k; });
}

bool isStoredPhoto(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QImageReader reader(path);
    return reader.canRead();
}

void crashLog(AppProvider *provider, const QString &message)
{
    printl(message, LogType::error);
    if (provider)
        provider->createCrashLog(message);
}

} // namespace

QString formatAmount(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    while (start < trimmed.size() && !trimmed[start].isDigit())
        ++start;
    qsizetype end = start;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    const QString digits = trimmed.mid(start, end - start);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return (trimmed.left(start) + grouped + trimmed.mid(end)).trimmed();
}

// ---- SpecItem

SpecItem::SpecItem(const QString &title, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("specItem"));
    // 90 high, taller where the value takes more lines than that holds (a
    // value of several ";" parts): its row grows with it, and no line is cut.
    setMinimumHeight(kSpecRowHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *column = new QVBoxLayout(this);
    // Room for the shadow, the strip and some air on the leading side.
    const int leadingRoom = 4 + 10 + 14;
    const int trailingRoom = 14;
    if (QGuiApplication::isRightToLeft())
        column->setContentsMargins(trailingRoom, 10, leadingRoom, 10);
    else
        column->setContentsMargins(leadingRoom, 10, trailingRoom, 10);
    column->setSpacing(2);
    auto *titleLabel = new InterText(title, styled(18, QFont::Bold, Qt::black), leadingText());
    titleLabel->setObjectName(QStringLiteral("specTitle"));
    auto *valueLabel = new InterText(value, styled(16, QFont::Normal, Qt::black), leadingText(Qt::AlignTop));
    valueLabel->setObjectName(QStringLiteral("specValue"));
    valueLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addWidget(valueLabel, 1, Qt::AlignTop);
}

void SpecItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(4, 3, -4, -5);
    paintSoftShadow(painter, card, 5);
    QPainterPath shape;
    shape.addRoundedRect(card, 5, 5);
    painter.fillPath(shape, Qt::white);
    painter.save();
    painter.setClipPath(shape);
    const QRectF strip = rightToLeft(this) ? QRectF(card.right() - 10, card.top(), 10, card.height())
                                           : QRectF(card.left(), card.top(), 10, card.height());
    painter.fillRect(strip, brand());
    painter.restore();
}

// ---- RecordCardItem

RecordCardItem::RecordCardItem(const QString &iconKey, const QString &label, const QString &language, QWidget *parent)
    : QWidget(parent)
    , m_iconKey(iconKey)
{
    setObjectName(QStringLiteral("record_") + iconKey);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addStretch(1);
    column->addWidget(new RecordIcon(iconKey), 0, Qt::AlignHCenter);
    // The card's height leaves the label two lines of its full size: a longer
    // translation takes its further lines at a smaller size in that room.
    const int lines = language == QLatin1String("English") ? 2 : 4;
    auto *name = new FittedText(label, styled(17, QFont::Normal, Qt::black), 10, lines, Qt::AlignCenter, 2);
    name->setObjectName(QStringLiteral("recordLabel"));
    column->addWidget(name);
    auto *available = new FittedText(sardel::tr("available"), styled(15, QFont::DemiBold, brand()), 12, 1, Qt::AlignCenter);
    available->setObjectName(QStringLiteral("recordAvailable"));
    column->addWidget(available);
}

// ---- PreviewPhoto

PreviewPhoto::PreviewPhoto(QWidget *parent)
    : QWidget(parent)
    , m_loader(new sardel::NetworkImage(this))
{
    setObjectName(QStringLiteral("photoCard"));
    setFixedSize(kPhotoWidth, kPhotoHeight);
    m_mark = sardel::readImageFile(sardel::AppHost::assetPath(QStringLiteral("images/mainLogo.png")));
    // The loader only fetches; the card draws the picture with its round corners.
    m_loader->hide();
    m_loader->setFadeDuration(0);
    connect(m_loader, &sardel::NetworkImage::statusChanged, this, [this](sardel::NetworkImage::Status status) {
        if (status != sardel::NetworkImage::Status::Loaded || !m_file.isEmpty())
            return;
        m_picture = m_loader->image();
        m_opacity = 0;
        sardel::Animation::once(this, 0, 1, 300, QEasingCurve::Linear, [this](double value) {
            m_opacity = value;
            update();
        });
    });
}

void PreviewPhoto::showFile(const QString &path)
{
    if (path == m_file)
        return;
    QImage picture(path);
    if (picture.isNull())
        return;
    m_file = path;
    m_picture = std::move(picture);
    m_opacity = 1;
    update();
}

void PreviewPhoto::showUrl(const QString &url)
{
    if (!m_file.isEmpty())
        return;
    m_loader->setUrl(url);
}

QString PreviewPhoto::url() const
{
    return m_loader->url();
}

void PreviewPhoto::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kPhotoRadius, kPhotoRadius);
    // A light tint, so the card stands out of the white page before its photo comes.
    painter.fillPath(shape, QColor(0xFFE8F1F8));
    painter.setClipPath(shape);
    if ((m_picture.isNull() || m_opacity < 1) && !m_mark.isNull()) {
        // The mark, fitted inside, while no photo has come (loading, or none
        // came) and until the one that came has faded in.
        const QSizeF room = QSizeF(size()) * 0.6;
        const QSizeF mark = QSizeF(m_mark.size()).scaled(room, Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF((width() - mark.width()) / 2, (height() - mark.height()) / 2), mark), m_mark);
    }
    if (m_picture.isNull())
        return;
    // Covering the card, the overflow cut off.
    const QSizeF covered = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    painter.setOpacity(m_opacity);
    painter.drawImage(QRectF(QPointF((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered),
                      m_picture);
}

// ---- VehiclePreviewScreen

// The steps that wait. Those that touch the screen take it and hold a guard
// on it across every wait: the screen may be closed meanwhile.
struct VehiclePreviewScreen::Steps
{
    static QCoro::Task<> getImageFile(VehiclePreviewScreen *screen);
    // Fetches the photo into the cache; needs nothing of the screen once started.
    static QCoro::Task<> _downloadImage(AppProvider *provider, QString url, QString vin);
    static sardel::Step<> _handleSave(VehiclePreviewScreen *screen);
    static QCoro::Task<bool> addDecoded(VehiclePreviewScreen *screen, DBProvider &dbProvider);
    static sardel::Step<bool> _checkHistoryReportExists(VehiclePreviewScreen *screen, AppProvider &provider,
                                                       DBProvider &dbProvider);
    static sardel::Step<> _handleOnPressed(VehiclePreviewScreen *screen, AppProvider &provider);
};

VehiclePreviewScreen::VehiclePreviewScreen(QWidget *parent)
    : sardel::View(parent)
    , m_grid(keep(new sardel::ScrollArea()))
    , m_photo(keep(new PreviewPhoto()))
    , m_logo(keep(new sardel::NetworkImage()))
{
    setObjectName(QStringLiteral("VehiclePreviewScreen"));
    m_grid->setObjectName(QStringLiteral("specGrid"));
    // The bar never fades away while there is something to scroll, and shows
    // nothing over a grid that fits (a classic vehicle has no facts at all).
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    makeQuietScrollBar(m_grid->verticalScrollBar());
    m_logo->setObjectName(QStringLiteral("vehicleLogo"));
    m_logo->setFit(sardel::NetworkImage::Fit::Contain);
    m_logo->setPlaceholder(QStringLiteral("images/mainLogo.png"));
    m_logo->setFallback(QStringLiteral("images/mainLogo.png"));

    // The opening step.
    auto &providers = sardel::Providers::instance();
    m_provider = &providers.lookup<AppProvider>();
    listen(m_provider);
    m_provider->postUserDetailsToDB();
    m_provider->getPlans();
    m_provider->getSearchPage();
    m_provider->createLog(QStringLiteral("Navigated to Vehicle Preview Screen"));
    m_dbProvider = &providers.lookup<DBProvider>();
    m_hasImage = !m_provider->blurredImageUrl.isEmpty();
    m_plate = !m_provider->licensePlate.isEmpty();
    if (m_plate)
        m_extraHeight = 10;
    if (m_hasImage)
        Steps::_downloadImage(m_provider, m_provider->blurredImageUrl, m_provider->vin);
    m_decodeSaved = DataValidator::checkDecodeReportExists(*m_dbProvider, m_provider->vin);
    Steps::getImageFile(this);
}

VehiclePreviewScreen::~VehiclePreviewScreen() = default;

QString VehiclePreviewScreen::photoCacheFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    return QDir(documents).filePath(QStringLiteral("Auction Images"));
}

QString VehiclePreviewScreen::photoCachePath(const QString &vin)
{
    const QString folder = photoCacheFolder();
    if (folder.isEmpty() || !kCacheName.match(vin).hasMatch())
        return {};
    return QDir(folder).filePath(vin + QStringLiteral(".png"));
}

void VehiclePreviewScreen::narrowPhotoCache()
{
    const QString folder = photoCacheFolder();
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (folder.isEmpty() || ::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if (st.st_mode & 077)
        ::chmod(name.constData(), 0700);
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QByteArray path = QFile::encodeName(entry.filePath());
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
            ::chmod(path.constData(), 0600);
    }
}

QCoro::Task<> VehiclePreviewScreen::Steps::getImageFile(VehiclePreviewScreen *screen)
{
    const QString path = photoCachePath(screen->m_provider->vin);
    if (isStoredPhoto(path)) {
        screen->m_cachedImage = true;
        screen->m_cachedImagePath = path;
        screen->m_hasImage = true;
        screen->markNeedsBuild();
    }
    co_return;
}

QCoro::Task<> VehiclePreviewScreen::Steps::_downloadImage(AppProvider *provider, QString url, QString vin)
{
    const QString prefix = QStringLiteral("download image error: ");
    try {
        const QString folder = photoCacheFolder();
        if (folder.isEmpty())
            throw std::runtime_error("no documents folder");
        const QString path = photoCachePath(vin);
        if (path.isEmpty()) {
            // A VIN from the back end's answer that could name a file elsewhere.
            crashLog(provider, prefix + QStringLiteral("refused to cache the photo under the name \"") + vin
                                   + QStringLiteral("\""));
            co_return;
        }
        // For the user alone, as every store file is (the names are VINs).
        try {
            kelt::createPrivateFolder(QFile::encodeName(folder).toStdString());
        } catch (const kelt::Error &) {
            throw std::runtime_error("the folder \"Auction Images\" cannot be created");
        }
        if (isStoredPhoto(path))
            co_return;
        net::Request request;
        request.url = url;
        request.kind = net::AnswerKind::Picture;
        const net::Response response = co_await net::send(std::move(request));
        if (response.status != 200)
            throw std::runtime_error("the photo answer has status " + std::to_string(response.status));
        if (QImage::fromData(response.body).isNull())
            throw std::runtime_error("the photo answer is not a picture");
        // Written beside the final name and renamed at the end, so a visit never
        // finds half a photo.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), 0600) != 0
            || file.write(response.body) != response.body.size() || !file.commit())
            throw std::runtime_error("the photo cannot be written: " + file.errorString().toStdString());
    } catch (const std::exception &error) {
        crashLog(provider, prefix + QString::fromUtf8(error.what()));
    }
}

std::vector<VehiclePreviewScreen::Spec> VehiclePreviewScreen::_vehicleSpecsToList(const AppProvider &provider)
{
    std::vector<Spec> list;
    if (!provider.showingVehicle)
        return list;
    const Vehicle &vehicle = *provider.showingVehicle;
    const bool fromDecodeMap = vehicle.decodeMap && vehicle.decodeMap->is_object();
    const nlohmann::ordered_json source = fromDecodeMap ? *vehicle.decodeMap : vehicle.toJson();
    const nlohmann::ordered_json &labels = vehicleSpecsMap();
    for (const auto &[key, value] : source.items()) {
        if (skippedValue(value) || skippedKey(key))
            continue;
        const QString name = QString::fromStdString(key);
        QString title;
        if (fromDecodeMap) {
            title = name.split(QLatin1Char('_')).join(QLatin1Char(' ')).toUpper();
        } else {
            const auto label = labels.find(key);
            title = label != labels.end() && label->is_string() ? QString::fromStdString(label->get<std::string>()) : name;
        }
        const QString raw = valueText(value);
        const QString shown = key == "msrp" ? formatAmount(raw)
                                            : raw.toUpper().replace(QLatin1Char('_'), QLatin1Char(' ')).replace(
                                                  QLatin1Char(';'), QLatin1Char('\n'));
        list.push_back({title, shown});
    }
    return list;
}

QString VehiclePreviewScreen::imageCountText(const AppProvider &provider)
{
    if (provider.imageSource == QLatin1String("auction") || provider.isSampleReport)
        return sardel::tr("we_found") + QStringLiteral(" 10 ") + sardel::tr("auction_images_for");
    const int count = provider.imageCount;
    return sardel::tr("we_found") + QLatin1Char(' ') + QString::number(count == 0 ? 10 : count) + QLatin1Char(' ')
           + (count == 0 || count == 1 ? sardel::tr("image_for") : sardel::tr("auction_images_for"));
}

// ---- Build

QWidget *VehiclePreviewScreen::build()
{
    auto *content = new QWidget();
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    content->setPalette(palette);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildKorvoAppbar(this, sardel::tr("Decoded VIN")));

    auto *centred = new QHBoxLayout();
    centred->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("previewBody"));
    body->setMaximumWidth(kPreviewMaxWidth);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(_buildMainView(), 1);
    bodyColumn->addWidget(_buildButtonSection(*m_provider));
    centred->addWidget(body, 1);
    column->addLayout(centred, 1);
    return content;
}

QWidget *VehiclePreviewScreen::_buildMainView()
{
    m_specs = _vehicleSpecsToList(*m_provider);
    const int nameLength = int(m_provider->vehicleName().size());
    PreviewStack::Parts parts;
    parts.header = _buildVehicleInfoSection(*m_provider);
    parts.name = parts.header->findChild<QLabel *>(QStringLiteral("vehicleName"));
    parts.records = _buildAuctionIcons(*m_provider, nameLength);
    parts.grid = _buildSpecificationsSection(nameLength);
    if (m_hasImage)
        parts.photo = _buildImage(*m_provider, nameLength);
    else
        m_photo->hide();
    const int shift = m_extraHeight + (nameLength > kLongNameLength ? kNameLineHeight : 0);
    return new PreviewStack(parts, shift, m_hasImage);
}

QWidget *VehiclePreviewScreen::_buildVehicleInfoSection(AppProvider &app)
{
    auto *header = new HeaderBand();
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(30, 22, 30, 12);
    column->setSpacing(0);

    const QColor white(Qt::white);
    const int nameLength = int(app.vehicleName().size());
    auto *firstRow = new QHBoxLayout();
    firstRow->setSpacing(10);
    auto *left = new QVBoxLayout();
    left->setSpacing(2);
    auto *infoOf = new InterText(sardel::tr("vehicle_info_of"), styled(20, QFont::Normal, white), leadingText());
    infoOf->setObjectName(QStringLiteral("vehicleInfoOf"));
    left->addWidget(infoOf);
    auto *name = new FittedText(app.vehicleName(), styled(25, QFont::Bold, white), 10,
                                nameLength > kLongNameLength ? 2 : 1);
    name->setObjectName(QStringLiteral("vehicleName"));
    // Aligned, so its narrower box does not narrow the column.
    left->addWidget(name, 0, Qt::AlignLeft);
    if (!m_hasImage) {
        auto *vinLine = new FittedText(sardel::tr("VIN") + QStringLiteral(": ") + leftToRight(app.vin), styled(20, QFont::Normal, white), 8, 1);
        vinLine->setObjectName(QStringLiteral("vinLine"));
        left->addWidget(vinLine);
    }
    if (m_plate) {
        auto *plateLine = new FittedText(sardel::tr("license_plate") + QStringLiteral(": ")
                                             + leftToRight(app.licensePlate + QStringLiteral(" - ") + app.selectedState)
                                             + QLatin1Char(' '),
                                         styled(20, QFont::Normal, white), 8, 1);
        plateLine->setObjectName(QStringLiteral("plateLine"));
        left->addWidget(plateLine);
    }
    left->addStretch(1);
    firstRow->addLayout(left, 1);

    if (app.isOnline) {
        const QString logo = app.classicVehicle ? QString::fromStdString(app.classicVehicle->logoUrl())
                                                : app.showingVehicle
                                                      ? QString::fromStdString(app.showingVehicle->logoUrl.value_or(""))
                                                      : QString();
        m_logo->setUrl(logo);
    } else {
        m_logo->setUrl(QString());
    }
    auto *logoSlot = new QVBoxLayout();
    logoSlot->addWidget(new LogoCard(m_logo), 0, Qt::AlignHCenter | Qt::AlignTop);
    logoSlot->addStretch(1);
    auto *logoBox = new QWidget();
    logoBox->setFixedWidth(kPreviewLogoWidth);
    logoBox->setLayout(logoSlot);
    logoSlot->setContentsMargins(0, 0, 0, 0);
    firstRow->addWidget(logoBox);
    column->addLayout(firstRow, 1);

    if (m_hasImage) {
        auto *secondRow = new QHBoxLayout();
        secondRow->setSpacing(0);
        secondRow->addSpacing(kBesidePhoto - column->contentsMargins().left());
        auto *texts = new QVBoxLayout();
        texts->setSpacing(4);
        const bool auction = app.imageSource == QLatin1String("auction");
        auto *heading = new InterText(auction ? sardel::tr("Access auction photos") : sardel::tr("access_sales"),
                                      styled(22, QFont::DemiBold, white), leadingText());
        heading->setObjectName(QStringLiteral("photoHeading"));
        texts->addWidget(heading);
        auto *count = new InterText(imageCountText(app) + QLatin1Char('\n') + app.vin, styled(20, QFont::Normal, white),
                                    leadingText());
        count->setObjectName(QStringLiteral("photoCount"));
        texts->addWidget(count);
        secondRow->addLayout(texts, 1);
        column->addLayout(secondRow);
    }
    return header;
}

QWidget *VehiclePreviewScreen::_buildImage(AppProvider &app, int)
{
    if (m_cachedImage)
        m_photo->showFile(m_cachedImagePath);
    else
        m_photo->showUrl(app.blurredImageUrl);
    m_photo->show();
    return m_photo;
}

QWidget *VehiclePreviewScreen::_buildAuctionIcons(AppProvider &app, int)
{
    auto *band = new RecordBand(!m_hasImage);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(m_hasImage ? 0 : 20, m_hasImage ? 0 : kHeaderRadius, m_hasImage ? 0 : 20, 0);
    row->setSpacing(kRecordSpacing);
    const auto add = [&](const char *icon, const char *label) {
        row->addWidget(new RecordCardItem(QString::fromUtf8(icon), sardel::tr(label), app.language), 1, Qt::AlignBottom);
    };
    if (m_hasImage)
        add("auction_records", app.imageSource == QLatin1String("auction") ? "Auction Records" : "Sales records");
    add("title_records", "Title Records");
    add("owner_records", "Owner Records");
    add("service_records", "Service Records");
    for (auto *card : band->findChildren<RecordCardItem *>())
        card->setFixedHeight(kRecordRowHeight);
    return band;
}

QWidget *VehiclePreviewScreen::_buildSpecificationsSection(int)
{
    auto *content = new QWidget();
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(60, 15, 60, 5);
    grid->setHorizontalSpacing(kSpecColumnSpacing);
    grid->setVerticalSpacing(kSpecRowSpacing);
    grid->setAlignment(Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < m_specs.size(); ++i)
        grid->addWidget(new SpecItem(m_specs[i].title, m_specs[i].value), int(i / 2), int(i % 2));
    // Room left over goes below the tiles: a row is as high as its taller tile.
    grid->setRowStretch(int((m_specs.size() + 1) / 2), 1);
    m_grid->setContent(content);
    m_grid->show();
    return m_grid;
}

QWidget *VehiclePreviewScreen::_buildButtonSection(AppProvider &app)
{
    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("buttonRow"));
    row->setFixedHeight(kButtonRowHeight);
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    QPointer<VehiclePreviewScreen> self(this);
    if (!app.isSampleReport) {
        auto *save = new FootButton(m_decodeSaved ? sardel::tr("delete") : sardel::tr("save"),
                                    m_decodeSaved ? QColor(0xFFE53935) : brand(), Qt::white, m_saving, [self] {
                                        if (self)
                                            Steps::_handleSave(self);
                                    });
        save->setObjectName(QStringLiteral("saveButton"));
        buttons->addWidget(save, 1);
    }
    AppProvider *shared = &app;
    auto *check = new FootButton(sardel::tr("Check records"), Qt::white, brand(), false, [self, shared] {
        if (self)
            Steps::_handleOnPressed(self, *shared);
    });
    check->setObjectName(QStringLiteral("checkRecordsButton"));
    buttons->addWidget(check, 1);
    return row;
}

// ---- Actions

bool VehiclePreviewScreen::onShow() const
{
    return !m_left;
}

void VehiclePreviewScreen::replaceWith(QWidget *screen)
{
    m_left = true;
    navigateTo(this, screen, true);
}

QString VehiclePreviewScreen::storeKey() const
{
    return DBProvider::savedListKey(*m_provider);
}

void VehiclePreviewScreen::setSaving(bool saving)
{
    if (!onShow())
        return;
    m_saving = saving;
    markNeedsBuild();
}

void VehiclePreviewScreen::setLoading()
{
    if (onShow())
        markNeedsBuild();
}

sardel::Step<> VehiclePreviewScreen::Steps::_handleSave(VehiclePreviewScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider *app = screen->m_provider;
    DBProvider *db = screen->m_dbProvider;
    if (screen->m_decodeSaved) {
        // Every saved entry of this VIN goes, so the VIN does not come back as
        // saved at the next visit.
        const std::string vin = app->vin.toStdString();
        const QString key = screen->storeKey();
        const auto holdsVin = [&] {
            return std::any_of(db->decodeReports.begin(), db->decodeReports.end(),
                               [&](const auto &entry) { return entry->vin == vin; });
        };
        for (std::size_t left = db->decodeReports.size(); left > 0 && holdsVin(); --left)
            db->deleteReportByVin(app->vin, key);
        screen->m_decodeSaved = false;
        screen->markNeedsBuild();
        co_return;
    }
    screen->setSaving(true);
    if (app->userProfile.email.empty()) {
        screen->replaceWith(new CreateAccountScreen(false, false));
        co_return;
    }
    bool exists = false;
    const bool saved = co_await addDecoded(screen, *db);
    if (saved)
        exists = co_await _checkHistoryReportExists(screen, *app, *db);
    if (!saved) {
        // Nothing was kept: the VIN must not look saved.
        Toaster::showToast(sardel::tr("vin_not_saved"), QStringLiteral("error"));
    } else if (!exists) {
        Toaster::showToast(sardel::tr("VIN saved successfully"));
        if (screen->onShow()) {
            screen->m_historyExists = false;
            screen->m_decodeSaved = true;
            screen->markNeedsBuild();
        }
    } else if (sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
               snackbars && !snackbars->hasSnackbars()) {
        sardel::SnackbarOptions options;
        options.title = sardel::tr("Already exists");
        options.message = sardel::tr("Decode data already exists");
        options.durationMs = 2000;
        options.floating = false;
        snackbars->show(options);
    } else {
        // A snackbar is up already: the news goes into a toast rather than a
        // queue, and the found report stays what "Check records" opens.
        Toaster::showToast(sardel::tr("Decode data already exists"));
    }
    co_await db->getDecodeReports(QString::fromStdString(app->userProfile.email));
    screen->setSaving(false);
}

QCoro::Task<bool> VehiclePreviewScreen::Steps::addDecoded(VehiclePreviewScreen *screen, DBProvider &db)
{
    std::optional<nlohmann::ordered_json> images;
    if (screen->m_hasImage) {
        nlohmann::ordered_json map = nlohmann::ordered_json::object();
        map["blured"] = screen->m_provider->blurredImageUrl.toStdString();
        map["original"] = screen->m_provider->fullImageUrl.toStdString();
        map["numberOfAuctionImages"] = screen->m_provider->imageCount;
        images = std::move(map);
    }
    const std::string email = screen->m_provider->userProfile.email;
    const std::string vin = screen->m_provider->vin.toStdString();
    DecodeReport report = DecodeReport::create(email, vin, screen->m_provider->vehicleName().toStdString(),
                                               screen->m_provider->showingVehicle.value_or(Vehicle()),
                                               QDateTime::currentDateTime(), std::move(images));
    // A VIN the user saved before is updated in its place rather than saved twice.
    const auto stored = std::find_if(db.decodeReports.begin(), db.decodeReports.end(), [&](const auto &entry) {
        return entry && entry->vin == vin && entry->userEmail == email;
    });
    std::shared_ptr<DecodeReport> entry;
    const bool added = stored == db.decodeReports.end();
    if (!added) {
        entry = *stored;
        *entry = std::move(report);
    } else {
        entry = std::make_shared<DecodeReport>(std::move(report));
    }
    if (db.addOrUpdateReport(entry, screen->storeKey()))
        co_return true;
    // The store did not keep it: this run must not show it as saved either.
    if (added)
        std::erase(db.decodeReports, entry);
    co_return false;
}

sardel::Step<bool> VehiclePreviewScreen::Steps::_checkHistoryReportExists(VehiclePreviewScreen *screen,
                                                                         AppProvider &app, DBProvider &db)
{
    co_await sardel::bindToScreen(screen);
    const QString vin = app.vin;
    const bool found = co_await DataValidator::checkReportExistsOffline(db, vin);
    if (!found) {
        try {
            // Only a list the back end gave replaces the stored copy: offline or
            // after a refusal the copy keeps what it had.
            if (co_await app.getUserReports())
                db.setHistoryReports(app.userReports);
        } catch (const sardel::Abandoned &) {
            // The session ended meanwhile: the stored copy is all there is.
        } catch (const std::exception &error) {
            crashLog(&app, QStringLiteral("report list error: ") + QString::fromUtf8(error.what()));
        }
    }
    const std::string wanted = vin.toStdString();
    // The back end's list first; the stored copy gives the address offline.
    for (const std::vector<Report> *list : {&app.userReports, &db.historyReports}) {
        for (const Report &report : *list) {
            if (report.vin != wanted)
                continue;
            screen->m_historyUrl = QString::fromStdString(report.downloadUrl).replace(QStringLiteral("download"), QStringLiteral("vin"));
            screen->m_historyExists = true;
            screen->markNeedsBuild();
            co_return true;
        }
    }
    co_return false;
}

sardel::Step<> VehiclePreviewScreen::Steps::_handleOnPressed(VehiclePreviewScreen *screen, AppProvider &app)
{
    co_await sardel::bindToScreen(screen);
    if (app.userProfile.email.empty()) {
        screen->replaceWith(new CreateAccountScreen(false, false));
        co_return;
    }
    if (!app.isOnline) {
        co_await showOfflineModal();
        co_return;
    }
    if (screen->m_historyExists) {
        openInBrowser(screen->m_historyUrl);
        // This screen closes itself: a back step would only close a snackbar
        // that is showing (such as the one the save has just shown).
        if (sardel::Navigator *navigator = sardel::Navigator::of(screen); navigator && navigator->currentScreen() == screen) {
            screen->m_left = true;
            navigator->pop();
        }
        app.setSelectedIndex(1);
        app.setShowReports(true);
        co_return;
    }
    if (app.isSampleReport) {
        try {
            openInBrowser(QString::fromStdString(configValue("sample_report_url")) + QLatin1Char('/')
                          + QString::fromStdString(configValue("sample_vin")));
        } catch (const std::exception &error) {
            printl(std::string("The sample report cannot be opened: ") + error.what(), LogType::error);
        }
        co_return;
    }
    if (app.userProfile.credits.value_or(0) >= 1) {
        screen->setLoading();
        if (app.incorrectVin)
            screen->replaceWith(new ErrorVinScreen());
        else if (!app.classicVehicle)
            screen->replaceWith(new GenerateReportScreen());
        else
            screen->replaceWith(new ClassicVehicleScreen());
        co_return;
    }
    if (app.plans.empty()) {
        try {
            co_await app.getPlans();
        } catch (const std::exception &error) {
            // The purchase screen opens all the same; it has its own word on plans.
            crashLog(&app, QStringLiteral("plans error: ") + QString::fromUtf8(error.what()));
        }
        if (!screen->onShow())
            co_return;
    }
    navigateTo(screen, new InAppPurchaseScreen(false, true));
}

} // namespace korvo
