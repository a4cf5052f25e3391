/*
 * Builds a one-shot row from the field's length at construction: a label, a tick only when
 * complete, and a stretch that keeps both at the start.
 */
#include "widgets/vin_chars_count.h"

#include "sardel/ui/icon_font.h"
#include "sardel/ui/translations.h"
#include "utils/palette.h"
#include "widgets/inter_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace korvo {

namespace {
} // namespace

VinCharsCount::VinCharsCount(bool hideMaximum, const QLineEdit *controller, QWidget *parent)
    : QWidget(parent)
    , m_count(controller ? int(controller->text().size()) : 0)
{
    setObjectName(QStringLiteral("vinCharsCount"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Exactly 17 only; more characters count as incomplete.
    const bool complete = m_count == kVinLength;
    TextStyle style;
    style.size = kTextSize;
    style.color = complete ? QColor(Qt::black) : grey();
    // 12 characters read "Characters: (12/17)", or "Characters: (12)" with the maximum hidden.
    const QString label = sardel::tr("Characters") + QStringLiteral(": (") + QString::number(m_count)
                          + (hideMaximum ? QStringLiteral(")") : QStringLiteral("/%1)").arg(kVinLength));
    m_text = new InterText(label, style);
    m_text->setObjectName(QStringLiteral("vinCharsCountText"));
    row->addWidget(m_text);
    // Without a tick m_tick stays null, which showsTick reports.
    if (complete) {
        m_tick = sardel::IconFont::label(sardel::IconSet::MaterialCommunityIcons, u"check", kTickSize, successGreen());
        m_tick->setObjectName(QStringLiteral("vinCharsCountTick"));
        row->addWidget(m_tick);
    }
    row->addStretch();
}

QString VinCharsCount::text() const
{
    return m_text->text();
}

QColor VinCharsCount::textColour() const
{
    // Reads the colour back from the label's palette rather than storing it.
    return m_text->palette().color(QPalette::WindowText);
}

} // namespace korvo
