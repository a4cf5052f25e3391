#pragma once
// The piece that puts a chain of input formatters (utils/upper_case_text_formatter.h)
// in front of a QLineEdit.

#include "utils/upper_case_text_formatter.h"

#include <QString>
#include <QValidator>

class QLineEdit;

namespace korvo {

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
// program puts it there, unless it is empty, the user is typing there (the
// field has the keyboard focus and text the user edited) or the field shows
// it already. A screen that opens focuses its field before the user types.
void presetUnlessEditing(QLineEdit *field, const QString &text);

// Installs `chain` on `field`; returns the validator.
FormatterChainValidator *installFormatters(QLineEdit *field, FormatterChain chain);

} // namespace korvo
