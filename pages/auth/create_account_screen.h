#pragma once
// The sign-up screen: e-mail, password (twice) and an optional phone. Online
// it registers the account with the back end at once; offline it keeps the
// account in the local store (password protected) until the connection comes
// back. Below the form: the benefits of an account and the way to sign in.

#include "sardel/ui/view.h"

#include <QLineEdit>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QHBoxLayout;

namespace korvo {

class AppProvider;
class DBProvider;

// An outlined input with its error line: the validator's text, none when valid,
// shows under the box after the form has been validated.
class CreateAccountTextField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateAccountTextField)

public:
    enum class Keyboard { text, email, phone };
    using Validator = std::function<QString(const QString &)>;

    CreateAccountTextField(const QString &hint, bool obscure, QLineEdit *controller, Validator validator,
                           QWidget *trailing, std::function<void()> onEditingComplete, Keyboard keyboard,
                           QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // Runs the validator and shows its text; true when it found nothing.
    bool validate();
    QString errorText() const { return m_errorText; }
    QLabel *errorLine() const { return m_errorLine; }
    void setHint(const QString &hint);
    void setObscure(bool obscure);
    // Replaces the trailing control (deleting the previous one).
    void setTrailing(QWidget *trailing);

protected:
    void changeEvent(QEvent *event) override;

private:
    void alignToDirection();

    QLineEdit *m_field;
    Validator m_validator;
    QString m_errorText;
    QHBoxLayout *m_row;
    QWidget *m_trailing = nullptr;
    QLabel *m_errorLine;
};

class CreateAccountScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit CreateAccountScreen(bool goToCheckout = false, bool goToMainPage = false, QWidget *parent = nullptr);

    bool goToCheckout() const { return m_goToCheckout; }
    bool goToMainPage() const { return m_goToMainPage; }
    bool isLoading() const { return m_loading; }
    bool showPassword() const { return m_showPassword; }

    // The "Create Account" button.
    void handleRegister();
    void toggleShowPassword();

protected:
    QWidget *build() override;

private:
    // The registration, which waits on the back end: coroutines, defined in
    // the unit.
    struct Steps;
    friend struct Steps;

    // The offline account; false (and the user told) when it cannot be kept.
    bool keepOfflineAccount(const QString &email, const QString &phone);
    void setLoading(bool value);
    QWidget *buildDescription();

    const bool m_goToCheckout;
    const bool m_goToMainPage;
    AppProvider &m_app;
    DBProvider &m_db;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QLineEdit *m_phone;
    CreateAccountTextField *m_emailField;
    CreateAccountTextField *m_passwordField;
    CreateAccountTextField *m_confirmField;
    CreateAccountTextField *m_phoneField;
    QWidget *m_scroll;
    bool m_loading = false;
    bool m_showPassword = false;
    const std::vector<std::pair<QByteArray, QByteArray>> m_headers{{"User-Agent", "Korvo app"}};
};

} // namespace korvo
