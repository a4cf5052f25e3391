#include "stripe/custom_stripe_form.h"

#include "sardel/ui/translations.h"
#include "utils/palette.h"
#include "utils/text_style.h"
#include "utils/text_styles.h"
#include "widgets/field_formatters.h"
#include "widgets/inter_text.h"
#include "widgets/reading_start.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace korvo {

namespace {

constexpr int kCardDigits = 16;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int digitCount(const QString &text)
{
    return int(std::count_if(text.begin(), text.end(), isAsciiDigit));
}

} // namespace

TextEditingValue CardNumberMaskFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                           const TextEditingValue &newValue) const
{
    QString text = newValue.text;
    int cursor = std::clamp(newValue.selectionExtent < 0 ? int(text.size()) : newValue.selectionExtent, 0,
                            int(text.size()));

    // Only a blank went: the digit before it goes with it.
    const QString &old = oldValue.text;
    if (old.size() == text.size() + 1) {
        for (int i = 0; i < old.size(); ++i) {
            if (old.at(i) != QLatin1Char(' ') || old.left(i) + old.mid(i + 1) != text)
                continue;
            if (i > 0) {
                text.remove(i - 1, 1);
                cursor = i - 1;
            }
            break;
        }
    }

    QString digits;
    int digitsBeforeCursor = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (!isAsciiDigit(text.at(i)))
            continue;
        digits += text.at(i);
        if (i < cursor)
            ++digitsBeforeCursor;
    }
    // A full number takes no more digits: the edit is refused rather than
    // pushing the last digit out.
    if (digits.size() > kCardDigits && digitCount(old) >= kCardDigits)
        return oldValue;
    digits.truncate(kCardDigits);
    digitsBeforeCursor = std::min(digitsBeforeCursor, int(digits.size()));

    QString masked;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            masked += QLatin1Char(' ');
        masked += digits.at(i);
    }
    const int position = digitsBeforeCursor == 0 ? 0 : digitsBeforeCursor + (digitsBeforeCursor - 1) / 4;
    return TextEditingValue::collapsed(masked, position);
}

std::optional<QString> rewriteExpiry(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (isAsciiDigit(c))
            digits += c;
    if (digits.isEmpty())
        return std::nullopt;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const int beforeSlash = slash < 0 ? -1 : digitCount(text.left(slash));
    // A "/" typed first: the year comes first, the month goes before it later.
    if (beforeSlash == 0)
        return std::nullopt;
    const QChar first = digits.at(0);
    QString month;
    QString year;
    if (beforeSlash == 2) {
        // The month as written; a wrong one is refused when the form is checked.
        month = digits.left(2);
        year = digits.mid(2);
    } else if (first >= QLatin1Char('2')) {
        month = QStringLiteral("0") + first;
        year = digits.mid(1);
    } else if (beforeSlash == 1) {
        // "1/" just typed closes January; a 0 or 1 put before a "/" already
        // there waits for the month's second digit.
        if (first == QLatin1Char('0') || !text.endsWith(QLatin1Char('/')))
            return std::nullopt;
        month = QStringLiteral("01");
    } else if (digits.size() == 1) {
        return digits == text ? std::nullopt : std::optional<QString>(digits);
    } else {
        const QChar second = digits.at(1);
        if (first == QLatin1Char('1') && second <= QLatin1Char('2')) {
            month = digits.left(2);
            year = digits.mid(2);
        } else if (first == QLatin1Char('1') || second == QLatin1Char('0')) {
            // No month 13 to 19 or 00: the second digit is not taken.
            return QString(first);
        } else {
            month = digits.left(2);
            year = digits.mid(2);
        }
    }
    // A year written out in full ("2027") keeps its last two digits, and one
    // on its way there ("202") waits for them; any other year has two digits.
    if (year.size() >= 4 && year.startsWith(QLatin1String("20")))
        year = year.mid(2, 2);
    else if (year.size() != 3 || !year.startsWith(QLatin1String("20")))
        year = year.left(2);
    const QString rewritten = month + QStringLiteral("/") + year;
    if (rewritten == text)
        return std::nullopt;
    return rewritten;
}

bool isCompleteExpiry(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^(0[1-9]|1[0-2])/[0-9]{2}$"));
    return whole.match(text.trimmed()).hasMatch();
}

TextEditingValue ExpiryRewriteFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) const
{
    const std::optional<QString> rewritten = rewriteExpiry(newValue.text);
    if (!rewritten)
        return newValue;
    return TextEditingValue::collapsed(*rewritten, int(rewritten->size()));
}

FormatterChain cardNameFormatters()
{
    return {std::make_shared<AllowCharactersFormatter>(QStringLiteral("[A-Za-z ]")),
            std::make_shared<LengthLimitingTextInputFormatter>(30)};
}

FormatterChain cardNumberFormatters()
{
    return {std::make_shared<CardNumberMaskFormatter>(), std::make_shared<AllowCharactersFormatter>(QStringLiteral("[0-9 ]")),
            std::make_shared<LengthLimitingTextInputFormatter>(19)};
}

FormatterChain cardExpiryFormatters()
{
    // Room for a four-digit year ("12/2027"), which the rewrite shortens.
    return {std::make_shared<AllowCharactersFormatter>(QStringLiteral("[0-9 /]")),
            std::make_shared<LengthLimitingTextInputFormatter>(7), std::make_shared<ExpiryRewriteFormatter>()};
}

FormatterChain cardCvcFormatters()
{
    return {std::make_shared<AllowCharactersFormatter>(QStringLiteral("[0-9]")),
            std::make_shared<LengthLimitingTextInputFormatter>(4)};
}

CardTextField::CardTextField(const QString &label, const QString &hint, int maxLength, FormatterChain formatters,
                             const QString &emptyMessage, QWidget *parent)
    : QWidget(parent)
    , m_emptyMessage(emptyMessage)
    , m_maxLength(maxLength)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new InterText(label, styled(14, QFont::Medium, darkGrey()));
    m_label->setObjectName(QStringLiteral("cardFieldLabel"));
    column->addWidget(m_label);

    m_edit = new QLineEdit;
    m_edit->setPlaceholderText(hint);
    // The formatters filter first and cut after: a length limit on the field
    // itself would cut a paste before its filtered-out characters are gone.
    m_edit->setMinimumHeight(44);
    m_edit->setFont(InterText::fontFor(styled(16)));
    // The hint and what is typed start on the reading side, under the label.
    alignToReadingStart(m_edit);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 0 10px;"
                                         " background: white; }")
                              .arg(lightGrey().name()));
    installFormatters(m_edit, std::move(formatters));
    column->addWidget(m_edit);
    // The label names the field for a screen reader.
    m_label->setBuddy(m_edit);

    m_error = new InterText(QString(), styled(12, std::nullopt, darkErrorRed()));
    m_error->setObjectName(QStringLiteral("cardFieldError"));
    m_error->setVisible(false);
    // A long message wraps inside the field's column instead of widening it.
    m_error->setWordWrap(true);
    column->addWidget(m_error);
}

QString CardTextField::text() const
{
    return m_edit->text();
}

bool CardTextField::validate()
{
    const QString text = m_edit->text();
    const QString message = text.isEmpty() ? m_emptyMessage : m_check ? m_check(text) : QString();
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    return message.isEmpty();
}

QString CardTextField::error() const
{
    return m_error->text();
}

CustomStripeForm::CustomStripeForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomStripeForm"));
    m_name = new CardTextField(QStringLiteral("Name on card"), QStringLiteral("John Smith"), 30, cardNameFormatters(),
                               QStringLiteral("Enter card owner name"));
    m_name->setObjectName(QStringLiteral("cardName"));
    m_number = new CardTextField(QStringLiteral("Card Number"), QStringLiteral("1234 5678 7654 3210"), 19,
                                 cardNumberFormatters(), QStringLiteral("Enter a card number"));
    m_number->setObjectName(QStringLiteral("cardNumber"));
    m_expiry = new CardTextField(QStringLiteral("Expiry Date"), QStringLiteral("MM/YY"), 5, cardExpiryFormatters(),
                                 QStringLiteral("Enter expiry date"));
    m_expiry->setObjectName(QStringLiteral("cardExpiry"));
    // Checked here, before any request: the token service would take a
    // month of 13 or a year of one digit and fail later.
    m_expiry->setCheck([](const QString &text) {
        return isCompleteExpiry(text) ? QString() : sardel::tr(QStringLiteral("expiry_invalid"));
    });
    m_cvc = new CardTextField(QStringLiteral("CVC"), QStringLiteral("CVC"), 4, cardCvcFormatters(),
                              QStringLiteral("Enter CVC"));
    m_cvc->setObjectName(QStringLiteral("cardCvc"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(m_name);
    column->addWidget(m_number);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    // Halves of the row whatever their messages say.
    for (CardTextField *half : {m_expiry, m_cvc}) {
        half->setSizePolicy(QSizePolicy::Ignored, half->sizePolicy().verticalPolicy());
        row->addWidget(half, 1, Qt::AlignTop);
    }
    auto *rowBox = new QWidget;
    rowBox->setLayout(row);
    rowBox->setMinimumHeight(80);
    column->addWidget(rowBox);
}

CustomStripeForm::~CustomStripeForm()
{
    clear();
}

bool CustomStripeForm::validate()
{
    bool ok = true;
    for (CardTextField *field : {m_name, m_number, m_expiry, m_cvc})
        ok = field->validate() && ok;
    return ok;
}

void CustomStripeForm::clear()
{
    for (CardTextField *field : {m_name, m_number, m_expiry, m_cvc}) {
        FormatterChainValidator::setTextUnformatted(field->lineEdit(), QString());
        field->lineEdit()->setModified(false);
    }
}

} // namespace korvo
