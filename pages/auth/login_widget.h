#pragma once
// The sign-in page: e-mail and password against the back end, the password
// reset mail, the way on to sign-up, and Skip. LoginWidget is the white page;
// LoginScreen holds the forms and sends the two requests itself.

#include "sardel/ui/view.h"

#include <QLineEdit>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QPushButton;

namespace korvo {

class AppProvider;
class DBProvider;
class LoginCustomTextField;

class LoginScreen final : public sardel::View
{
    Q_OBJECT
public:
    using OnSuccess = std::function<void()>;

    explicit LoginScreen(OnSuccess onSuccess = {}, QWidget *parent = nullptr);

    const OnSuccess onSuccess;

    // The sign-in button and Enter in the password field.
    void handleSubmit();
    // The "Submit" button of the reset form.
    void submitResetPassword();
    void setForgotPassword(bool value);
    void togglePassword();

    QString email() const { return m_email->text(); }
    QString message() const { return m_msg; }
    QString invalidEmailMsg() const { return m_invalidEmailMsg; }
    QString invalidPassMsg() const { return m_invalidPassMsg; }
    QString resetStatus() const { return m_status; }
    bool isLoading() const { return m_loading; }
    bool isValid() const { return m_valid; }
    bool forgotPassword() const { return m_forgotPassword; }
    bool showPassword() const { return m_showPassword; }

protected:
    QWidget *build() override;

private:
    // The sign-in and the password reset, which wait on the back end:
    // coroutines, defined in the unit.
    struct Steps;
    friend struct Steps;

    QWidget *buildSignIn();
    QWidget *buildForgot();
    // Shows the sign-in page or the reset page, each without a message or errors.
    void switchMode(bool forgot);

    void setMsg(const QString &value);
    void setLoading(bool value);
    void setValid(bool value);
    void setStatus(const QString &value);
    void setInvalidEmailMsg(const QString &value);
    void setInvalidPassMsg(const QString &value);

    // The state objects are looked up when a request needs them, not when the
    // page opens: the page may open while the state is being replaced.
    static AppProvider &app();
    static DBProvider &db();
    // {"User-Agent": AppProvider.userAgent}, taken when the page opens.
    std::vector<std::pair<QByteArray, QByteArray>> requestHeaders();

    QLineEdit *m_email;
    QLineEdit *m_password;
    LoginCustomTextField *m_emailField;
    LoginCustomTextField *m_passwordField;
    QWidget *m_scroll;
    QString m_invalidEmailMsg;
    QString m_invalidPassMsg;
    QString m_msg;
    bool m_loading = false;
    bool m_showPassword = false;
    bool m_valid = true;
    bool m_forgotPassword = false;
    QString m_status = QStringLiteral("success");
    std::vector<std::pair<QByteArray, QByteArray>> m_headers;
};

// The "Skip" pill: leaves the sign-in for the main page on its first page.
QPushButton *makeSkipButton();

class LoginWidget final : public QWidget
{
    Q_OBJECT
public:
    // Run after a successful sign-in instead of showing the main page; may be empty.
    using OnSuccess = std::function<void()>;

    explicit LoginWidget(OnSuccess onSuccess = {}, QWidget *parent = nullptr);

    const OnSuccess onSuccess;
    LoginScreen *screen() const { return m_screen; }

protected:
    // A press outside the fields takes the keyboard focus away.
    void mousePressEvent(QMouseEvent *event) override;

private:
    LoginScreen *m_screen;
};

} // namespace korvo
