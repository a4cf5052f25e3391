#pragma once
// The card-data form of the card checkout: card-holder name, card number,
// expiry and CVC, each in an outlined field that filters what can be typed,
// limits the length and, when the owner asks, says whether it is empty.
//
// The form sends nothing and stores nothing: its texts live in the four line
// edits, which die with the form, and the owner reads them only to pay.

#include "utils/upper_case_text_formatter.h"

#include <QString>
#include <QWidget>

#include <functional>

#include <optional>

class QLabel;
class QLineEdit;

namespace korvo {

// The card number's mask "#### #### #### ####": the digits of the edit, at
// most 16, in groups of four with a blank between groups; anything else is
// dropped. The cursor stays after the digit it followed. Deleting only a
// blank deletes the digit before it, so the blank does not come straight back.
class CardNumberMaskFormatter final : public TextInputFormatter
{
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;
};

// The expiry's rewriting of a changed text into "MM/YY" as it is typed,
// digit by digit, pasted or typed with its "/": a first digit from 2 to 9 is
// a month of its own ("7" gives "07/"); a 0 or 1 waits for the next digit,
// which makes the month with it when they give 01 to 12 ("12" gives "12/")
// and is not taken otherwise ("13" stays "1"); a "/" typed after a lone 1
// closes the month ("1/" gives "01/"). The year takes two digits. Nothing
// when the text stays as it is.
std::optional<QString> rewriteExpiry(const QString &text);

// Whether `text` is an expiry the card-token service can take: a month from
// 01 to 12, "/" and a year of two digits.
bool isCompleteExpiry(const QString &text);

// rewriteExpiry as the last step of the expiry field's chain; a rewritten
// text puts the cursor after its last character.
class ExpiryRewriteFormatter final : public TextInputFormatter
{
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;
};

// The four fields' chains.
FormatterChain cardNameFormatters();
FormatterChain cardNumberFormatters();
FormatterChain cardExpiryFormatters();
FormatterChain cardCvcFormatters();

// One outlined field: its label above it at all times, the hint inside while it
// is empty, and, after a failed check, the message under it.
class CardTextField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardTextField)

public:
    CardTextField(const QString &label, const QString &hint, int maxLength, FormatterChain formatters,
                  const QString &emptyMessage, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    // A check of a text that is not empty: the message to show, or an empty
    // text when it passes.
    void setCheck(std::function<QString(const QString &)> check) { m_check = std::move(check); }
    // Shows the message under the field when it is empty or fails its check;
    // true when it passes.
    bool validate();
    // The message shown under the field, empty when none.
    QString error() const;

    int maxLength() const { return m_maxLength; }

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_error;
    QString m_emptyMessage;
    std::function<QString(const QString &)> m_check;
    int m_maxLength;
};

class CustomStripeForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomStripeForm)

public:
    explicit CustomStripeForm(QWidget *parent = nullptr);
    ~CustomStripeForm() override;

    CardTextField *nameField() const { return m_name; }
    CardTextField *numberField() const { return m_number; }
    CardTextField *expiryField() const { return m_expiry; }
    CardTextField *cvcField() const { return m_cvc; }

    // Checks all four fields at once (never while typing); true when none is
    // empty and the expiry is a whole month and year.
    bool validate();
    // Empties every field and its message.
    void clear();

private:
    CardTextField *m_name;
    CardTextField *m_number;
    CardTextField *m_expiry;
    CardTextField *m_cvc;
};

} // namespace korvo
