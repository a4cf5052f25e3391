#pragma once
// The help-desk form: subject, message and phone number (and an e-mail field
// while nobody is signed in) filed as a ticket with the help desk; an accepted
// ticket is confirmed by FreshdeskSuccessScreen on top of the form.

#include "sardel/ui/view.h"
#include "utils/email_syntax.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace korvo {

class AppProvider;
class CountryCodePicker;

class KorvoSupportScreen : public sardel::View
{
    Q_OBJECT
public:
    // With `showAppBar` the screen has its own app bar (opened on top of
    // another screen); the frame's help page has none.
    explicit KorvoSupportScreen(bool showAppBar = true, QWidget *parent = nullptr);

    bool showAppBar() const { return m_showAppBar; }
    bool isSending() const { return m_sending; }
    QString dialCode() const { return m_dialCode; }

    void setLoading(bool flag);

protected:
    QWidget *build() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The sending of the request: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    QWidget *buildContactForm();
    // Shows each invalid field's error under it; true when all are valid.
    bool validate();
    void onSendPressed();
    void focusFirstField();

    const bool m_showAppBar;
    AppProvider &m_app;
    bool m_sending = false;
    QString m_dialCode = QStringLiteral("+1");
    QLineEdit *m_email;
    QLineEdit *m_subject;
    QPlainTextEdit *m_message;
    QLineEdit *m_phone;
    CountryCodePicker *m_picker;
    QWidget *m_scroll;
    // The errors of the last Send, empty when the field was valid.
    QString m_emailError;
    QString m_subjectError;
    QString m_messageError;
};

} // namespace korvo
