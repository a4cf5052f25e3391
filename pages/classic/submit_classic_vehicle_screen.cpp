/*
 * Holds CustomTextField, a filled input with its label inside, and SubmitClassicVehicleScreen, the
 * manual request form. The screen reads year and make from the vehicle under work before it makes
 * its four fields, so those fields start filled. The fields and the scroll area are made once in
 * the constructor and placed again by every build. A press with a model starts Steps::submit,
 * which sends make, model, VIN and year. It then either puts SuccessScreen in the form's place or
 * leaves a message under the button, and the loading flag turns away further presses while it
 * runs.
 */
#include "pages/classic/submit_classic_vehicle_screen.h"

#include "models/record_error.h"
#include "pages/classic/success_screen.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "utils/palette.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/line_divider.h"
#include "widgets/primary_button.h"

#include <QCoroTask>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace korvo {

namespace {

// Background of every field, painted by paintEvent under the transparent line edit.
const QColor kFieldFill = QColor::fromRgba(0xE3F0F7FF);
// Left and right inset of the label and the text inside the box.
constexpr int kFieldPadding = 12;


} // namespace

CustomTextField::CustomTextField(const QString &label, QLineEdit *controller, const std::optional<QString> &initialValue,
                                 std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_label(new InterText(label, styled(16, std::nullopt, darkGrey())))
    , m_field(controller ? controller : new QLineEdit)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_label->setBuddy(m_field);
    // Frameless and transparent, so the rounded fill and the underline drawn in paintEvent show
    // through the edit.
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_field->setFont(InterText::fontFor(styled(20)));
    // The initial value only fills a line edit made here; a given one keeps its own text.
    if (!controller && initialValue)
        m_field->setText(*initialValue);
    // textEdited fires on user edits only, so the text set just above is not reported as a change.
    if (onChanged)
        connect(m_field, &QLineEdit::textEdited, this, [onChanged = std::move(onChanged)](const QString &text) {
            onChanged(text);
        });
    alignToDirection();
    auto *column = new QVBoxLayout(this);
    // 6 above and below: the label sits on top and the edit takes the rest of the 70 high box.
    column->setContentsMargins(kFieldPadding, 6, kFieldPadding, 6);
    column->setSpacing(0);
    column->addWidget(m_label);
    column->addWidget(m_field, 1);
}

// Label and text start on the reading side, also when they hold only Latin
// letters and digits (a VIN) while the app reads right to left.
void CustomTextField::alignToDirection()
{
    // visualAlignment turns AlignLeft into AlignRight for a right-to-left layout, and
    // AlignAbsolute then keeps Qt from mirroring it a second time; a right-to-left app thus gets
    // AlignRight | AlignAbsolute and both texts start on the right.
    const Qt::Alignment start = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignAbsolute;
    m_label->setAlignment(start | Qt::AlignVCenter);
    m_field->setAlignment(start | Qt::AlignVCenter);
}

void CustomTextField::changeEvent(QEvent *event)
{
    // The direction can change after construction; alignment is redone before the base class
    // handles the event.
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToDirection();
    QWidget::changeEvent(event);
}

void CustomTextField::setLabel(const QString &label)
{
    m_label->setText(label);
}

QString CustomTextField::label() const
{
    return m_label->text();
}

QSize CustomTextField::sizeHint() const
{
    // Only the height is fixed; the width of 200 is a hint, and the expanding policy lets the
    // layout widen it.
    return {200, kHeight};
}

void CustomTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFieldFill);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    // The underline of a filled field, darker while it is being typed in.
    const bool active = m_field->hasFocus();
    // In the 70 high box the line is row 69 alone, 1 px grey, or rows 68 and 69, 2 px brand blue,
    // while the edit has focus.
    painter.fillRect(QRect(0, height() - (active ? 2 : 1), width(), active ? 2 : 1),
                     active ? brandBlue() : QColor(0xFF9E9E9E));
}

void CustomTextField::mousePressEvent(QMouseEvent *event)
{
    // A click anywhere in the box, on the label or the padding too, puts the cursor in the edit;
    // accepting keeps the press from reaching the parent.
    m_field->setFocus(Qt::MouseFocusReason);
    event->accept();
}

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct SubmitClassicVehicleScreen::Steps
{
    static sardel::Step<> submit(SubmitClassicVehicleScreen *screen);
};

SubmitClassicVehicleScreen::SubmitClassicVehicleScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
    , m_modelController(new QLineEdit)
{
    setObjectName(QStringLiteral("SubmitClassicVehicleScreen"));
    startLog(m_app, QStringLiteral("Navigated to Suhmit Classic Vehicle Details"));
    // Must run before the fields are made: the year and make fields take m_year and m_make as
    // their initial values.
    getDecode();

    // VIN edits go straight to the app; year and make edits only change this screen's copies,
    // which are what submit sends.
    m_vinField = keep(new CustomTextField(sardel::tr("vin"), nullptr, m_app.vin,
                                          [this](const QString &text) { m_app.setVin(text); }));
    m_vinField->setObjectName(QStringLiteral("vinField"));
    m_yearField = keep(new CustomTextField(sardel::tr("Year"), nullptr, m_year, [this](const QString &text) { m_year = text; }));
    m_yearField->setObjectName(QStringLiteral("yearField"));
    m_makeField = keep(new CustomTextField(sardel::tr("Make"), nullptr, m_make, [this](const QString &text) { m_make = text; }));
    m_makeField->setObjectName(QStringLiteral("makeField"));
    // No change callback: the model is read from m_modelController when the request is sent.
    m_modelField = keep(new CustomTextField(sardel::tr("Model"), m_modelController));
    m_modelField->setObjectName(QStringLiteral("modelField"));
    m_scroll = keep(new sardel::ScrollArea);
}

void SubmitClassicVehicleScreen::getDecode()
{
    const std::optional<Vehicle> &vehicle = m_app.showingVehicle;
    // Empty when no vehicle is under work or its year or make has no text.
    m_year = vehicle ? record::qText(vehicle->year).value_or(QString()) : QString();
    m_make = vehicle ? record::qText(vehicle->make).value_or(QString()) : QString();
    markNeedsBuild();
}

void SubmitClassicVehicleScreen::setLoading(bool value)
{
    m_loading = value;
    markNeedsBuild();
}

QWidget *SubmitClassicVehicleScreen::build()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("Vehicle Search Request")));

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    auto *intro = new InterText(
        sardel::tr("Please enter your vehicle's year,make and model to get your vehicle history report."),
        styled(18, QFont::Bold));
    intro->setObjectName(QStringLiteral("introText"));
    intro->setWordWrap(true);
    column->addWidget(intro);

    m_vinField->setLabel(sardel::tr("vin"));
    m_yearField->setLabel(sardel::tr("Year"));
    m_makeField->setLabel(sardel::tr("Make"));
    m_modelField->setLabel(sardel::tr("Model"));
    for (CustomTextField *field : {m_vinField, m_yearField, m_makeField, m_modelField}) {
        column->addWidget(field);
        field->show();
    }
    column->addWidget(new LineDivider);

    auto *submitButton = new PrimaryButton([this] { onSubmitPressed(); }, std::nullopt, std::nullopt,
                                           sardel::tr("submit"), m_loading);
    submitButton->setObjectName(QStringLiteral("submitButton"));
    column->addWidget(submitButton);
    if (!m_errorMessage.isEmpty()) {
        auto *error = new InterText(m_errorMessage, styled(16, std::nullopt, errorRed()), Qt::AlignCenter);
        error->setObjectName(QStringLiteral("errorMessage"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    column->addStretch(1);

    // m_scroll is held as a QWidget but was made as a sardel::ScrollArea in the constructor, so
    // the cast holds.
    auto *scroll = static_cast<sardel::ScrollArea *>(m_scroll);
    scroll->setContent(form);
    scroll->show();
    layout->addWidget(scroll, 1);
    return content;
}

void SubmitClassicVehicleScreen::onSubmitPressed()
{
    // The request on its way is the answer to this press too.
    if (m_loading)
        return;
    // A new press clears the last message.
    m_errorMessage.clear();
    markNeedsBuild();
    // An empty model stops here with a message and sends nothing.
    if (m_modelController->text().isEmpty()) {
        m_errorMessage = sardel::tr("Model is required!");
        return;
    }
    // Started and not awaited: the coroutine sets and clears the loading flag itself.
    Steps::submit(this);
}

sardel::Step<> SubmitClassicVehicleScreen::Steps::submit(SubmitClassicVehicleScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    screen->setLoading(true);
    // Copied before the wait, so what is typed during the request does not change what was sent.
    const QString make = screen->m_make;
    const QString model = screen->m_modelController->text().trimmed();
    const QString vin = screen->m_app.vin;
    const QString year = screen->m_year;
    AppProvider &app = screen->m_app;
    QString message;
    try {
        const nlohmann::ordered_json answer = co_await app.submitManualClassicReport(make, model, vin, year);
        // An answer that is not a JSON object is reported like a failed connection, as is any
        // exception below.
        if (!answer.is_object()) {
            message = sardel::tr("No Internet connection");
        } else {
            // The back end says "error" when it did not take the request; any
            // other answer of status 200 took it, one without a "status" too.
            if (record::textIs(answer, "status", "error"))
                message = sardel::tr("Something went wrong");
        }
    } catch (const std::exception &) {
        message = sardel::tr("No Internet connection");
    }
    if (message.isEmpty()) {
        // On acceptance the success screen takes the form's place on the navigator holding it;
        // with no such navigator nothing is opened.
        if (sardel::Navigator *navigator = sardel::Navigator::holding(screen))
            navigator->replaceScreen(screen, new SuccessScreen);
    } else {
        screen->m_errorMessage = message;
    }
    // Reached on both paths; the rebuild it asks for shows any message, and the next press gets
    // past onSubmitPressed again.
    screen->setLoading(false);
}

} // namespace korvo
