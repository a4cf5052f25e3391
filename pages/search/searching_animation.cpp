/*
 * Shows a running lookup: a barcode glyph with a magnifying-glass glyph over it, and the plate or
 * VIN being looked up. The barcode and glass sit in one fixed square widget that is kept across
 * rebuilds, so each rebuild lays out the same picture again. A repeating animation moves the glass
 * by calling placeGlass with a progress from 0 to 1 and back. Each build() first starts or stops
 * that animation from AppProvider's connectivity, then lays out the app bar, the picture and the
 * text lines. setValues rebuilds only when one of the three strings has changed.
 */
#include "pages/search/searching_animation.h"

#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "utils/palette.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/screen_text_styles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvo {

namespace {

constexpr char32_t kBarcodeGlyph = 0xE652; // AntDesign
constexpr char32_t kGlassGlyph = 0xF002;   // FontAwesome

QLabel *glyphLabel(sardel::IconSet set, char32_t codePoint, int size, const QColor &colour, QWidget *parent)
{
    // The single code point becomes a one-character string drawn in the icon font.
    auto *label = new QLabel(QString::fromUcs4(&codePoint, 1), parent);
    label->setFont(sardel::IconFont::font(set, size));
    label->setAlignment(Qt::AlignCenter);
    // A fixed square the size of the glyph lets move() place the label by its top-left corner.
    label->setFixedSize(size, size);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The slide runs from (-0.5, 0) to (0.5, -0.4) of the glass's own size, around
// the glass centred over the barcode.
QPoint slidePosition(double progress)
{
    // With kSize 60 and a 120 square, centre is 30; progress 0 gives (0, 30) and progress 1 gives
    // (30 + 30, 30 - 24) = (60, 6).
    constexpr int kSize = SearchingAnimation::kGlassSize;
    const int centre = (SearchingAnimation::kBarcodeSize - kSize) / 2;
    const double dx = -0.5 + progress;
    const double dy = -0.4 * progress;
    return {centre + qRound(dx * kSize), centre + qRound(dy * kSize)};
}

} // namespace

SearchingAnimation::SearchingAnimation(QString vin, QString plate, QString stateName, QWidget *parent)
    : sardel::View(parent)
    , m_vin(std::move(vin))
    , m_plate(std::move(plate))
    , m_stateName(std::move(stateName))
{
    setObjectName(QStringLiteral("SearchingAnimation"));
    m_picture = keep(new QWidget);
    m_picture->setObjectName(QStringLiteral("searchPicture"));
    m_picture->setFixedSize(kBarcodeSize, kBarcodeSize);
    // The barcode fills the square from its origin; the glass, a sibling made after it, is raised
    // so it always draws on top.
    glyphLabel(sardel::IconSet::AntDesign, kBarcodeGlyph, kBarcodeSize, grey(), m_picture)->move(0, 0);
    m_glass = glyphLabel(sardel::IconSet::FontAwesome, kGlassGlyph, kGlassSize, brandBlue(), m_picture);
    m_glass->setObjectName(QStringLiteral("searchGlass"));
    m_glass->raise();
    // Puts the glass at the start of its path before the animation's first tick.
    placeGlass(0);
    // Forth in one second, back in the next, until the view goes (the animation is its child).
    m_slide = sardel::Animation::repeating(this, 0, 1, kCycleMs, true, [this](double value) { placeGlass(value); });
}

void SearchingAnimation::setValues(const QString &vin, const QString &plate, const QString &stateName)
{
    // Equal values return without a rebuild, so a caller can pass the same values at every
    // rebuild.
    if (vin == m_vin && plate == m_plate && stateName == m_stateName)
        return;
    m_vin = vin;
    m_plate = plate;
    m_stateName = stateName;
    markNeedsBuild();
}

bool SearchingAnimation::isGlassMoving() const
{
    // The QPointer is null once the animation is gone, which counts as not moving.
    return m_slide && m_slide->state() == QAbstractAnimation::Running;
}

QPoint SearchingAnimation::glassPosition() const
{
    return m_glass->pos();
}

void SearchingAnimation::placeGlass(double progress)
{
    m_glass->move(slidePosition(progress));
}

QWidget *SearchingAnimation::build()
{
    const AppProvider &app = sardel::Providers::instance().lookup<AppProvider>();
    // Offline the glass stands still; back online it slides again.
    if (m_slide) {
        // A slide that is already running is left alone, so an online rebuild does not restart it
        // mid-cycle.
        if (app.isOnline && m_slide->state() != QAbstractAnimation::Running) {
            m_slide->start();
        } else if (!app.isOnline) {
            m_slide->stop();
            // Once stopped, the glass is moved to (35, 35) so it does not stay wherever the slide
            // left it.
            m_glass->move(kStillOffset, kStillOffset);
        }
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("searchingContent"));
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, QString()));

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    auto *holdOn = new InterText(sardel::tr("hold_on"), searchingTextStyleSW(), Qt::AlignCenter);
    holdOn->setObjectName(QStringLiteral("holdOnText"));
    column->addWidget(holdOn);
    auto *searching = new InterText(sardel::tr("searching_records"), lookingUpTextStyleSW(), Qt::AlignCenter);
    searching->setObjectName(QStringLiteral("searchingRecordsText"));
    column->addWidget(searching);
    // The plate line is "plate - state", and it appears only when a plate was given.
    if (!m_plate.isEmpty()) {
        auto *plate = new InterText(m_plate + QStringLiteral(" - ") + m_stateName, vinTextStyleSW(), Qt::AlignCenter);
        plate->setObjectName(QStringLiteral("plateLine"));
        column->addWidget(plate);
    }
    if (!m_vin.isEmpty()) {
        auto *vin = new InterText(m_vin, vinTextStyleSW(), Qt::AlignCenter);
        vin->setObjectName(QStringLiteral("vinLine"));
        column->addWidget(vin);
    }
    column->addStretch(1);
    layout->addLayout(column, 1);
    return content;
}

} // namespace korvo
