/*
 * Runs the VIN lookup form: a line edit wrapped in a VinTextField, a check button, a "Try a sample
 * VIN" box and the credits line. The field reports through two callbacks whether the vehicle is
 * classic and what its error message is; the form stores each value and rebuilds, and build()
 * passes the message back to the field. The check button and Enter both run checkVin. checkVin
 * validates, stops for a classic vehicle, and otherwise handleSearchVin starts the search and
 * pushes a SearchScreen. The sample box loads the built-in sample VIN and report before opening
 * the searching screen.
 */
#include "pages/search/vin_form.h"

#include "pages/search/search_screen.h"
#include "pages/search/vin_text_field.h"
#include "providers/app_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "utils/data_and_patterns.h"
#include "utils/helpers.h"
#include "utils/text_styles.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/field_formatters.h"
#include "widgets/inter_text.h"
#include "widgets/lookup_line_edit.h"
#include "widgets/navigation.h"
#include "widgets/primary_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace korvo {

namespace {

const QColor kGrey700(0xFF616161);

// The outlined box "Try a sample VIN".
class SampleBox final : public QAbstractButton
{
public:
    SampleBox(const QString &text, std::function<void()> onTap)
    {
        setObjectName(QStringLiteral("try_sample_vin"));
        setText(text);
        setCursor(Qt::PointingHandCursor);
        TextStyle style;
        style.size = 22;
        setFont(InterText::fontFor(style));
        setFixedHeight(70);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tap callback is moved into the slot, so the box owns it for as long as the
        // connection lasts.
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
    // The hint is the text's width plus 32 pixels of padding, at the same 70-pixel height the box
    // is fixed to.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 32, 70}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(darkGrey(), 1));
        // A pressed box gets a faint dark fill; otherwise only the outline is drawn.
        painter.setBrush(isDown() ? QColor(0, 0, 0, 12) : QColor(Qt::transparent));
        // The half-pixel inset keeps the 1-pixel outline inside the widget so its edges are not
        // clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setPen(kGrey700);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// The credits line of both lookup forms, or none without credits.
QWidget *buildCreditsLine(const AppProvider &app)
{
    // A missing credit count counts as 0, and any count below 1 gives no widget, so callers must
    // check for null.
    const auto credits = app.userProfile.credits.value_or(0);
    if (credits < 1)
        return nullptr;
    TextStyle style;
    style.size = 22;
    style.color = brandBlue();
    // One sentence: a language may put a word between the number and the noun.
    auto *line = new InterText(sardel::tr("you_have_credits_left").arg(credits), style, Qt::AlignCenter);
    line->setObjectName(QStringLiteral("creditsLine"));
    line->setWordWrap(true);
    return line;
}

VinForm::VinForm(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("VinForm"));
    m_app = &sardel::Providers::instance().lookup<AppProvider>();
    listen(m_app);
    m_controller = new LookupLineEdit(sardel::tr("enter_vin"));
    // The callbacks check this guard, so a callback that arrives after the form is deleted does
    // nothing.
    QPointer<VinForm> self(this);
    m_field = keep(new VinTextField(
        m_controller,
        [self](bool classic) {
            if (self)
                self->setIsAntique(classic);
        },
        [self](const QString &message) {
            if (self)
                self->setErrorMessage(message);
        },
        m_errorMessage));
    // Enter in the field does what the check button does. The check lets go
    // of the field; by keyboard the focus stays there unless the check opened
    // something that took it.
    connect(m_controller, &QLineEdit::returnPressed, this, [this] {
        // If the check opened a screen that took focus, focusWidget is set and the field stays
        // unfocused.
        checkVin();
        if (!QApplication::focusWidget() && m_controller->isVisible())
            m_controller->setFocus(Qt::OtherFocusReason);
    });
}

void VinForm::preset(AppProvider &app)
{
    presetUnlessEditing(m_controller, app.vin);
}

QWidget *VinForm::build()
{
    // Each build first offers the field the shared VIN through preset.
    preset(*m_app);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    // The field follows the form: its message, its counter and its hint's language.
    m_field->setErrorMessage(m_errorMessage);
    // The member is typed as a QLineEdit, so the hint is set only when the cast to LookupLineEdit
    // succeeds.
    if (auto *field = qobject_cast<LookupLineEdit *>(m_controller))
        field->setHint(sardel::tr("enter_vin"));
    m_field->rebuild();
    column->addWidget(m_field);

    auto *checkBox = new QWidget;
    checkBox->setObjectName(QStringLiteral("Check vin"));
    auto *checkLayout = new QVBoxLayout(checkBox);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    auto *check = new PrimaryButton([this] { checkVin(); }, std::nullopt, std::nullopt, sardel::tr("check_your_vin"));
    check->setObjectName(QStringLiteral("checkVinButton"));
    checkLayout->addWidget(check);
    column->addWidget(checkBox);

    column->addWidget(new SampleBox(sardel::tr("try_sample_vin"), [this] { trySample(); }));
    if (QWidget *credits = buildCreditsLine(*m_app))
        column->addWidget(credits);
    return content;
}

void VinForm::checkVin()
{
    if (m_controller->hasFocus())
        m_controller->clearFocus();
    // Validation runs the field's callbacks, which can set m_isClassic before the next line reads
    // it.
    m_field->validate();
    // For a classic vehicle no search starts.
    if (m_isClassic)
        return;
    handleSearchVin(*m_app);
}

void VinForm::handleSearchVin(AppProvider &app)
{
    // Validation runs again here, so the error message that is checked next matches the field's
    // current text.
    m_field->validate();
    if (!m_errorMessage.isEmpty()) {
        setIsVinValid(false);
        return;
    }
    // If searchCar throws, no searching screen is pushed; the navigator's goBack runs instead.
    try {
        app.searchCar(m_controller->text());
        if (sardel::Navigator *navigator = sardel::Navigator::of(this))
            navigator->push(new SearchScreen());
        setIsVinValid(true);
    } catch (const std::exception &) {
        if (sardel::Navigator *navigator = sardel::Navigator::of(this))
            navigator->goBack();
    }
}

void VinForm::trySample()
{
    // The VIN of the built-in sample report, whatever the deployment file says.
    const QString sample = QString::fromLatin1(kSampleVin.data(), qsizetype(kSampleVin.size()));
    // The field gets the sample VIN first, and the app then reads it back from the field, so both
    // hold the same text.
    FormatterChainValidator::setTextUnformatted(m_controller, sample);
    m_app->setVin(m_controller->text());
    m_app->getSampleReport();
    navigateTo(this, new SearchScreen());
}

void VinForm::setIsVinValid(bool)
{
    markNeedsBuild();
}

void VinForm::setIsAntique(bool classic)
{
    m_isClassic = classic;
    markNeedsBuild();
}

void VinForm::setErrorMessage(const QString &message)
{
    m_errorMessage = message;
    markNeedsBuild();
}

} // namespace korvo
