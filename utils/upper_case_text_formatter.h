#pragma once
// Input rules of the lookup fields: formatters that turn each edit of a text
// field into the value the field keeps, run in a chain, and the piece that puts
// a chain in front of a QLineEdit.
//
// Every user edit (typing, pasting, deleting, an input method's commit) passes
// the chain: each formatter gets the value before the edit and the value the
// previous formatter made of it. An edit the chain turns back into the old
// text is refused, so the field and its cursor stay as they were and no change
// is reported. Text a program puts into the field does not pass the chain.

#include <QRegularExpression>
#include <QString>
#include <QValidator>

#include <memory>
#include <vector>

class QLineEdit;

namespace korvo {

// A text with its selection (base and extent as cursor positions; equal when
// the selection is collapsed, -1 when there is none) and the range an input
// method is still composing (-1 when none).
struct TextEditingValue
{
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    // The value with the cursor at `position` and nothing composing.
    static TextEditingValue collapsed(const QString &text, int position);
    bool selectionIsCollapsed() const { return selectionBase == selectionExtent; }
    bool operator==(const TextEditingValue &) const = default;
};

class TextInputFormatter
{
public:
    virtual ~TextInputFormatter() = default;
    // The value the field keeps after an edit from `oldValue` to `newValue`.
    virtual TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                              const TextEditingValue &newValue) const = 0;
};

using FormatterChain = std::vector<std::shared_ptr<const TextInputFormatter>>;

// Upper-cases the text; the selection stays, any composing region is dropped.
class UpperCaseTextFormatter final : public TextInputFormatter
{
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;
};

// Keeps only the characters that match `allowed` (one character at a time) and
// drops the others; the selection and the composing region move with the
// characters they stood behind.
class AllowCharactersFormatter final : public TextInputFormatter
{
public:
    explicit AllowCharactersFormatter(const QString &allowedCharacterPattern);
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;

private:
    QRegularExpression m_allowed;
};

// At most `maxLength` characters: a longer text keeps its first `maxLength`.
// A field that is already full with a collapsed cursor refuses the edit, so a
// character typed into its middle does not push the last one out.
class LengthLimitingTextInputFormatter final : public TextInputFormatter
{
public:
    explicit LengthLimitingTextInputFormatter(int maxLength);
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) const override;
    int maxLength() const { return m_maxLength; }

private:
    int m_maxLength;
};

// Runs the formatters in order.
TextEditingValue formatEdit(const FormatterChain &chain, const TextEditingValue &oldValue,
                            const TextEditingValue &newValue);

// The VIN fields: upper-case, letters and digits only, at most 17.
FormatterChain vinFieldFormatters();
// The licence-plate field: letters and digits only, upper-case, at most 10.
FormatterChain plateFieldFormatters();

// Puts a chain in front of a line edit (as its validator, owned by the field).
class FormatterChainValidator final : public QValidator
{
    Q_OBJECT
public:
    // Installs itself on `field` and takes the field's present text as the old value.
    FormatterChainValidator(FormatterChain chain, QLineEdit *field);

    // The validator of `field` when one was installed.
    static FormatterChainValidator *of(const QLineEdit *field);
    // Puts `text` into the field as a program does, without the chain.
    static void setTextUnformatted(QLineEdit *field, const QString &text);

    State validate(QString &input, int &position) const override;

private:
    void remember();

    FormatterChain m_chain;
    QLineEdit *m_field;
    // The field's value after its last change: the old value of the next edit.
    TextEditingValue m_last;
    bool m_bypass = false;
};

// A field's preset from the shared state: `text` goes into the field as a
// program puts it there, unless it is empty, the field has the keyboard focus
// (the user is typing there) or the field shows it already.
void presetUnlessEditing(QLineEdit *field, const QString &text);

// Installs `chain` on `field`; returns the validator.
FormatterChainValidator *installFormatters(QLineEdit *field, FormatterChain chain);

} // namespace korvo
