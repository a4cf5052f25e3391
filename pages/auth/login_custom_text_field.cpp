/*
 * Builds the bordered input used by the sign-in and reset forms: a FieldBox, whose border the
 * field paints in its own colour, holds the line edit and an optional trailing control in one row,
 * and an error label sits under the box in a column. The error text sets the border colour (red
 * when non-empty), while setValid alone decides whether the error line shows. The validator only
 * receives the text, so the owner must push its verdict back through setErrorText and setValid. A
 * change of layout direction realigns the text, the hint, the error line and the row margins.
 */
#include "pages/auth/login_custom_text_field.h"

#include "pages/screen_support.h"
#include "sardel/ui/translations.h"
#include "utils/palette.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace korvo {

namespace {

// Corner radius, in pixels, of the painted border.
constexpr int kRadius = 10;

// The box the text sits in; the field paints its border.
class FieldBox final : public QWidget
{
public:
    // The owner is read on every paint for the border colour, so it must outlive the box, which it
    // does as the box's owner.
    explicit FieldBox(LoginCustomTextField *owner)
        : m_owner(owner)
    {
        setFixedHeight(LoginCustomTextField::kBoxHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_owner->borderColour(), 1));
        painter.setBrush(Qt::white);
        // Moving the rectangle in by half a pixel puts the 1-px pen on pixel centres, so the
        // stroke is not half clipped at the widget's edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

private:
    LoginCustomTextField *m_owner;
};

} // namespace

// A null controller gets a fresh line edit; otherwise the caller's edit is adopted, and its text
// and cursor carry over.
LoginCustomTextField::LoginCustomTextField(const QString &hintKey, QLineEdit *controller,
                                           std::function<void(const QString &)> validator, const QString &errorText,
                                           bool valid, bool obscure, std::function<void()> onSubmit, QWidget *trailing,
                                           Keyboard keyboard, QWidget *parent)
    : QWidget(parent)
    , m_field(controller ? controller : new QLineEdit)
    , m_validator(std::move(validator))
    , m_errorText(errorText)
    , m_valid(valid)
    , m_box(new FieldBox(this))
    , m_row(new QHBoxLayout(m_box))
    , m_errorLine(new InterText(QString(), styled(12, std::nullopt, errorRed())))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent background lets the box's white rounded fill and border show around the text.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_field->setFont(InterText::fontFor(styled(22, std::nullopt, Qt::black, QStringLiteral("Montserrat"))));
    m_field->setPlaceholderText(sardel::tr(hintKey));
    QPalette palette = m_field->palette();
    // The hint colour comes from hintStyle, with a fixed grey when that style sets no colour.
    palette.setColor(QPalette::PlaceholderText, hintStyle().color.value_or(QColor(0xFF9E9E9E)));
    palette.setColor(QPalette::Text, Qt::black);
    m_field->setPalette(palette);
    m_field->setInputMethodHints(keyboard == Keyboard::email ? Qt::ImhEmailCharactersOnly : Qt::ImhNone);
    setObscure(obscure);
    // Enter is connected only when a callback is given; otherwise Enter does nothing.
    if (onSubmit)
        connect(m_field, &QLineEdit::returnPressed, this, [onSubmit = std::move(onSubmit)] { onSubmit(); });

    m_row->setSpacing(4);
    m_row->addWidget(m_field, 1);
    m_field->show();
    // m_trailing starts null, so a null trailing returns at once and the row holds just the field.
    setTrailing(trailing);

    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setFixedHeight(kErrorLineHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_box);
    column->addWidget(m_errorLine);
    setErrorText(errorText);
    setValid(valid);
    alignToDirection();
}

void LoginCustomTextField::validate() const
{
    if (m_validator)
        m_validator(m_field->text());
}

void LoginCustomTextField::setErrorText(const QString &text)
{
    m_errorText = text;
    m_errorLine->setText(text);
    m_box->update();
}

void LoginCustomTextField::setValid(bool valid)
{
    m_valid = valid;
    // The line's visibility follows only valid, not whether there is text, so an invalid field
    // with no error of its own still keeps its empty 20-px line.
    m_errorLine->setVisible(!valid);
}

void LoginCustomTextField::setObscure(bool obscure)
{
    m_field->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void LoginCustomTextField::setTrailing(QWidget *trailing)
{
    // Passing the current control again is a no-op; without this check the control just passed in
    // would be deleted.
    if (m_trailing == trailing)
        return;
    // m_trailing is a QPointer, so a control already deleted elsewhere reads as null here and the
    // delete does nothing.
    delete m_trailing.data();
    m_trailing = trailing;
    if (trailing) {
        m_row->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}

QColor LoginCustomTextField::borderColour() const
{
    return m_errorText.isEmpty() ? lightGrey() : errorRed();
}

void LoginCustomTextField::mousePressEvent(QMouseEvent *event)
{
    // A press anywhere on the widget, padding or error line included, focuses the edit; accepting
    // it keeps the press from reaching parents such as LoginWidget, which drops focus on a press.
    m_field->setFocus(Qt::MouseFocusReason);
    event->accept();
}

// The text and the hint start on the reading side, also for an address of
// Latin letters while the app reads right to left.
void LoginCustomTextField::alignToDirection()
{
    // visualAlignment turns AlignLeft into AlignRight in a right-to-left layout, and AlignAbsolute
    // stops Qt from mirroring it back.
    const Qt::Alignment start = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignAbsolute;
    m_field->setAlignment(start | Qt::AlignVCenter);
    // A layout keeps its margins where they were set: the wide one goes to the
    // side the text starts from.
    if (isRightToLeft())
        m_row->setContentsMargins(kTrailingPadding, 0, kLeadingPadding, 0);
    else
        m_row->setContentsMargins(kLeadingPadding, 0, kTrailingPadding, 0);
    m_errorLine->setAlignment(start | Qt::AlignVCenter);
}

void LoginCustomTextField::changeEvent(QEvent *event)
{
    // Realigns before the base handler runs, so the margins and alignment follow the new
    // direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToDirection();
    QWidget::changeEvent(event);
}

} // namespace korvo
