#pragma once
// Input rules of the lookup fields: formatters that turn each edit of a text
// field into the value the field keeps, run in a chain. widgets/field_formatters.h
// puts a chain in front of a QLineEdit.
//
// Every user edit (typing, pasting, deleting, an input method's commit) passes
// the chain: each formatter gets the value before the edit and the value the
// previous formatter made of it. An edit the chain turns back into the old
// text is refused, so the field and its cursor stay as they were and no change
// is reported. Text a program puts into the field does not pass the chain.

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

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

} // namespace korvo
