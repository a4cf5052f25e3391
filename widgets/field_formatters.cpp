#include "widgets/field_formatters.h"

#include <QLineEdit>

#include <algorithm>

namespace korvo {

namespace {

// The field's present value.
TextEditingValue valueOf(const QLineEdit *field)
{
    TextEditingValue value;
    value.text = field->text();
    const int cursor = field->cursorPosition();
    value.selectionBase = value.selectionExtent = cursor;
    if (field->hasSelectedText()) {
        const int start = field->selectionStart();
        const int end = start + field->selectionLength();
        value.selectionBase = cursor == start ? end : start;
    }
    return value;
}

} // namespace

FormatterChainValidator::FormatterChainValidator(FormatterChain chain, QLineEdit *field)
    : QValidator(field)
    , m_chain(std::move(chain))
    , m_field(field)
{
    m_last = valueOf(field);
    // After every change, whatever made it, the field's value is the old value of the next edit.
    connect(field, &QLineEdit::textChanged, this, &FormatterChainValidator::remember);
    connect(field, &QLineEdit::cursorPositionChanged, this, &FormatterChainValidator::remember);
    connect(field, &QLineEdit::selectionChanged, this, &FormatterChainValidator::remember);
    field->setValidator(this);
}

void FormatterChainValidator::remember()
{
    m_last = valueOf(m_field);
}

FormatterChainValidator *FormatterChainValidator::of(const QLineEdit *field)
{
    return field ? qobject_cast<FormatterChainValidator *>(const_cast<QValidator *>(field->validator())) : nullptr;
}

void FormatterChainValidator::setTextUnformatted(QLineEdit *field, const QString &text)
{
    if (!field)
        return;
    FormatterChainValidator *validator = of(field);
    if (validator)
        validator->m_bypass = true;
    field->setText(text);
    if (validator) {
        validator->m_bypass = false;
        validator->remember();
    }
}

QValidator::State FormatterChainValidator::validate(QString &input, int &position) const
{
    // The field checks its present text now and then; only edits pass the chain.
    if (m_bypass || input == m_last.text)
        return Acceptable;
    const TextEditingValue result = formatEdit(m_chain, m_last, TextEditingValue::collapsed(input, position));
    // An edit that leaves the text as it was is refused: the field undoes it.
    if (result.text == m_last.text)
        return Invalid;
    input = result.text;
    position = std::clamp(result.selectionExtent < 0 ? int(input.size()) : result.selectionExtent, 0, int(input.size()));
    return Acceptable;
}

void presetUnlessEditing(QLineEdit *field, const QString &text)
{
    if (field && !text.isEmpty() && !(field->hasFocus() && field->isModified()) && field->text() != text)
        FormatterChainValidator::setTextUnformatted(field, text);
}

FormatterChainValidator *installFormatters(QLineEdit *field, FormatterChain chain)
{
    return field ? new FormatterChainValidator(std::move(chain), field) : nullptr;
}

} // namespace korvo
