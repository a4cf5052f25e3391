/*
 * Runs the sign-in page, which has a reset-password mode, and a widget that hosts it. LoginScreen
 * keeps its two fields and its scroll area for its whole life, and keeps its state as members
 * (messages, loading, valid, mode); each setter calls markNeedsBuild, and build() rebuilds the
 * form around the kept fields. Submitting runs the field validators, which write into the screen's
 * messages, and only then reads those messages. The Steps coroutines then post to the back end. A
 * sign-in is finished through AppProvider, refreshes the account summary and ends in onSuccess or
 * the frame route. A reset ends in a result view chosen by the returned status.
 */
#include "pages/auth/login_widget.h"

#include "config/config.h"
#include "models/record_error.h"
#include "pages/auth/create_account_screen.h"
#include "pages/auth/login_custom_text_field.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/focus.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/email_syntax.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/palette.h"
#include "utils/routes.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/primary_button.h"

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

namespace KORVO_UNIT {
// kMaxWidth caps the centred page column; kLogoWidth is the width the logo pixmap is scaled to.
constexpr int kMaxWidth = 860;
constexpr int kLogoWidth = 400;
} // namespace KORVO_UNIT
// Shown for an answer that is not HTTP 200 or cannot be read; a literal, not a key.
const QString kSomethingWrong = QStringLiteral("Something went wrong.");

// Clears focus from whichever widget holds it in the whole application, not only on this page.
void dropFocus()
{
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
}

namespace KORVO_UNIT {
// A flat text link in the brand blue.
QPushButton *makeLink(const QString &text, int size, std::function<void()> onTap)
{
    // TabFocus makes the link reachable by Tab, and a click on it takes no focus.
    auto *link = new QPushButton(text);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFocusPolicy(Qt::TabFocus);
    link->setFont(InterText::fontFor(styled(size, QFont::DemiBold)));
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 6px 4px; }")
                            .arg(brandBlue().name()));
    // The link is the connection's context, so the callback goes away with the link.
    QObject::connect(link, &QPushButton::clicked, link, [onTap = std::move(onTap)] { onTap(); });
    return link;
}
} // namespace KORVO_UNIT

// The eye button of a password field: accent blue while the text shows, grey while hidden.
QWidget *makeEyeButton(bool shown, std::function<void()> onTap)
{
    // The glyph, colour and accessible name follow shown, and the name states what a press will
    // do: hide while the text shows, show while it is hidden.
    auto *eye = new IconButton(glyphs::named(shown ? "eye" : "eye-off"), 26, shown ? brandBlue() : QColor(0xFF9E9E9E));
    eye->setObjectName(QStringLiteral("eyeButton"));
    eye->setCursor(Qt::PointingHandCursor);
    eye->setAccessibleName(sardel::tr(shown ? "a11y_hide_password" : "a11y_show_password"));
    QObject::connect(eye, &QAbstractButton::clicked, eye, [onTap = std::move(onTap)] { onTap(); });
    return eye;
}

} // namespace

QPushButton *makeSkipButton()
{
    auto *skip = new QPushButton(sardel::tr("skip"));
    skip->setObjectName(QStringLiteral("skipButton"));
    skip->setFixedSize(300, 55);
    skip->setCursor(Qt::PointingHandCursor);
    skip->setFont(InterText::fontFor(styled(18, QFont::DemiBold)));
    skip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                                       " border-radius: 27px; }")
                            .arg(brandBlue().name()));
    // Skip clears the root navigator down to the frame route, then sets the AppProvider's selected
    // index to 0 and calls its two login-page setters; the provider steps run even when there is
    // no root navigator.
    QObject::connect(skip, &QPushButton::clicked, skip, [] {
        if (sardel::Navigator *navigator = sardel::Navigator::root())
            navigator->pushNamedAndRemoveAll(route::kFrame);
        AppProvider &app = sardel::Providers::instance().lookup<AppProvider>();
        app.setSelectedIndex(0);
        app.setShowLoginPage();
        app.setShowLoginCount();
    });
    return skip;
}

// ---- LoginScreen

// The steps that wait, each bound to the page: it may be closed meanwhile.
struct LoginScreen::Steps
{
    static sardel::Step<> submit(LoginScreen *screen);
    // True once the back end has signed the user in and the profile is loaded.
    static sardel::Step<bool> signInWithEmail(LoginScreen *screen);
    static sardel::Step<> handleSuccess(LoginScreen *screen);
    static sardel::Step<> sendResetPassword(LoginScreen *screen);
};

// The two line edits and the fields around them are made once and kept, so typed text survives
// every rebuild and every switch between the two forms.
LoginScreen::LoginScreen(OnSuccess onSuccess, QWidget *parent)
    : sardel::View(parent)
    , onSuccess(std::move(onSuccess))
    , m_email(new QLineEdit)
    , m_password(new QLineEdit)
{
    setObjectName(QStringLiteral("LoginScreen"));
    // Headers are taken now only when an AppProvider already exists; otherwise requestHeaders
    // builds them on its first call.
    if (sardel::Providers::instance().created<AppProvider>())
        m_headers = requestHeaders();
    m_email->setObjectName(QStringLiteral("loginEmail"));
    m_password->setObjectName(QStringLiteral("loginPassword"));

    m_emailField = keep(new LoginCustomTextField(
        QStringLiteral("enter_email"), m_email,
        [this](const QString &text) {
            // The reset form takes the address as typed; the sign-in form trims it first.
            const bool ok = m_forgotPassword ? isEmailAddress(text) : !text.isEmpty() && isEmailAddress(text.trimmed());
            setInvalidEmailMsg(ok ? QString() : sardel::tr("invalid_email"));
        },
        QString(), true, false,
        [this] {
            // The reset form has this field alone: Enter sends it. The sign-in
            // form goes on to the password.
            if (m_forgotPassword)
                submitResetPassword();
            else
                m_password->setFocus(Qt::OtherFocusReason);
        },
        nullptr,
        LoginCustomTextField::Keyboard::email));
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_passwordField = keep(new LoginCustomTextField(
        QStringLiteral("enter_password"), m_password,
        [this](const QString &text) {
            // Fewer than 6 UTF-16 units fails, so "12345" gives the length message. It also clears
            // the page message, so an old back-end message does not show beside the field error.
            if (text.size() < 6) {
                setInvalidPassMsg(sardel::tr("pass_should_have"));
                setMsg(QString());
            } else {
                setInvalidPassMsg(QString());
            }
        },
        QString(), true, true, [this] { handleSubmit(); }));
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_scroll = keep(new sardel::ScrollArea);
}

AppProvider &LoginScreen::app()
{
    return sardel::Providers::instance().lookup<AppProvider>();
}

// The User-Agent from AppProvider is cached on first use; every later request gets a copy of the
// same list.
std::vector<std::pair<QByteArray, QByteArray>> LoginScreen::requestHeaders()
{
    if (m_headers.empty())
        m_headers = {{QByteArrayLiteral("User-Agent"), app().userAgent.toUtf8()}};
    return m_headers;
}

DBProvider &LoginScreen::db()
{
    return sardel::Providers::instance().lookup<DBProvider>();
}

void LoginScreen::setMsg(const QString &value)
{
    m_msg = value;
    markNeedsBuild();
}

void LoginScreen::setLoading(bool value)
{
    m_loading = value;
    markNeedsBuild();
}

void LoginScreen::setValid(bool value)
{
    m_valid = value;
    markNeedsBuild();
}

void LoginScreen::setStatus(const QString &value)
{
    m_status = value;
    markNeedsBuild();
}

void LoginScreen::setInvalidEmailMsg(const QString &value)
{
    m_invalidEmailMsg = value;
    markNeedsBuild();
}

void LoginScreen::setInvalidPassMsg(const QString &value)
{
    m_invalidPassMsg = value;
    markNeedsBuild();
}

void LoginScreen::togglePassword()
{
    m_showPassword = !m_showPassword;
    markNeedsBuild();
}

void LoginScreen::setForgotPassword(bool value)
{
    // Focus is dropped before the rebuild that the mode switch triggers.
    dropFocus();
    switchMode(value);
}

// Each form judges only what was submitted on it: a page opens without the
// other form's error lines or red border.
void LoginScreen::switchMode(bool forgot)
{
    // The status, the loading flag and the typed address are kept; only the messages and the
    // shared valid flag are reset.
    m_forgotPassword = forgot;
    m_msg.clear();
    m_invalidEmailMsg.clear();
    m_invalidPassMsg.clear();
    m_valid = true;
    markNeedsBuild();
}

QWidget *LoginScreen::build()
{
    // The scroll area deletes the content it shows when it gets a new one: a field
    // this build leaves out (the reset result shows none) waits with the view instead.
    for (QWidget *field : {static_cast<QWidget *>(m_emailField), static_cast<QWidget *>(m_passwordField)})
        if (field->parentWidget() != this)
            field->setParent(this);
    auto *content = new QWidget;
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("loginPage"));
    page->setMaximumWidth(KORVO_UNIT::kMaxWidth);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(20, 20, 20, 20);
    // The mode picks the form; both forms reuse the kept email field.
    pageColumn->addWidget(m_forgotPassword ? buildForgot() : buildSignIn());
    pageColumn->addStretch(1);

    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // Stretch factors of 1, 100 and 1 give the page nearly all the width, up to kMaxWidth, and
    // centre it when it is capped.
    row->addStretch(1);
    row->addWidget(page, 100);
    row->addStretch(1);

    auto *scroll = static_cast<sardel::ScrollArea *>(m_scroll);
    // The holder from the previous build is replaced here, which is why the fields were reparented
    // first.
    scroll->setContent(holder);
    scroll->show();
    layout->addWidget(scroll, 1);
    return content;
}

QWidget *LoginScreen::buildSignIn()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *logo = new QLabel;
    logo->setObjectName(QStringLiteral("loginLogo"));
    // A logo file that cannot be read leaves an empty label rather than failing the build.
    const QPixmap picture = sardel::readPixmapFile(sardel::AppHost::assetPath(QStringLiteral("images/AppLogo.png")));
    if (!picture.isNull())
        logo->setPixmap(picture.scaledToWidth(KORVO_UNIT::kLogoWidth, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);

    auto *title = new InterText(sardel::tr("sign_in_with_email"), styled(28, QFont::Bold), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("loginTitle"));
    column->addWidget(title);

    m_emailField->field()->setPlaceholderText(sardel::tr("enter_email"));
    m_emailField->setErrorText(m_invalidEmailMsg);
    // Both fields share m_valid, so after a failed submit both error lines show, the one with no
    // message as an empty line.
    m_emailField->setValid(m_valid);
    column->addWidget(m_emailField);
    m_emailField->show();

    m_passwordField->field()->setPlaceholderText(sardel::tr("enter_password"));
    m_passwordField->setErrorText(m_invalidPassMsg);
    m_passwordField->setValid(m_valid);
    m_passwordField->setObscure(!m_showPassword);
    // A new eye button is made on each build; setTrailing deletes the previous one.
    m_passwordField->setTrailing(makeEyeButton(m_showPassword, [this] { togglePassword(); }));
    column->addWidget(m_passwordField);
    m_passwordField->show();

    if (!m_msg.isEmpty()) {
        auto *message = new InterText(m_msg, styled(16, std::nullopt, errorRed()), Qt::AlignCenter);
        message->setObjectName(QStringLiteral("loginMessage"));
        message->setWordWrap(true);
        column->addWidget(message);
    }

    auto *forgot = KORVO_UNIT::makeLink(sardel::tr("forgot_pass"), 16, [this] { setForgotPassword(true); });
    forgot->setObjectName(QStringLiteral("forgotPasswordLink"));
    column->addWidget(forgot, 0, Qt::AlignRight);

    // Presses while loading are also refused inside handleSubmit.
    auto *submit = new PrimaryButton([this] { handleSubmit(); }, std::nullopt, 70, sardel::tr("signin"), m_loading);
    submit->setObjectName(QStringLiteral("signInSubmit"));
    column->addWidget(submit);

    auto *signUpRow = new QWidget;
    auto *signUpLine = new QHBoxLayout(signUpRow);
    signUpLine->setContentsMargins(0, 0, 0, 0);
    signUpLine->setSpacing(4);
    signUpLine->addStretch(1);
    signUpLine->addWidget(new InterText(sardel::tr("dont_have_account"), styled(16)));
    auto *signUp = KORVO_UNIT::makeLink(sardel::tr("signup"), 16, [this] {
        // The sign-up screen is pushed with goToCheckout false and goToMainPage true, and only
        // when a navigator is found.
        if (sardel::Navigator *navigator = sardel::Navigator::of(this))
            navigator->push(new CreateAccountScreen(false, true));
    });
    signUp->setObjectName(QStringLiteral("signUpLink"));
    signUpLine->addWidget(signUp);
    signUpLine->addStretch(1);
    column->addWidget(signUpRow);

    column->addWidget(makeSkipButton(), 0, Qt::AlignHCenter);
    return form;
}

QWidget *LoginScreen::buildForgot()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The button mirrors its arrow itself in a right-to-left layout.
    auto *back = new IconButton(glyphs::arrowLeft(), 28, Qt::black);
    back->setObjectName(QStringLiteral("resetBackButton"));
    back->setProperty(sardel::focus::kBackControl, true);
    back->setAccessibleName(sardel::tr("a11y_back"));
    back->setCursor(Qt::PointingHandCursor);
    // The typed address is cleared before going back to sign-in; this path does not drop focus.
    connect(back, &QAbstractButton::clicked, this, [this] {
        m_email->clear();
        switchMode(false);
    });
    column->addWidget(back, 0, Qt::AlignLeft);

    // With a message, the result view replaces the whole form: the email field is not in this
    // build, hence the reparenting in build().
    if (!m_msg.isEmpty()) {
        auto *message = new InterText(m_msg, styled(20), Qt::AlignCenter);
        message->setObjectName(QStringLiteral("resetMessage"));
        message->setWordWrap(true);
        column->addWidget(message);
        // Only a status of exactly "success" counts as sent. Then the button returns to sign-in;
        // otherwise it clears the message, and the form comes back with the address still typed.
        const bool sent = m_status == QStringLiteral("success");
        auto *next = new PrimaryButton(
            [this, sent] {
                if (sent)
                    switchMode(false);
                else
                    setMsg(QString());
            },
            std::nullopt, 70, sardel::tr(sent ? "login" : "retry"));
        next->setObjectName(QStringLiteral("resetResultButton"));
        column->addWidget(next);
        return form;
    }

    auto *title = new InterText(sardel::tr("Reset Password"), styled(28, QFont::Bold), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("resetTitle"));
    column->addWidget(title);

    // The error sits right under the box in the same type as the sign-in
    // form's error lines.
    auto *fieldWithError = new QWidget;
    auto *fieldColumn = new QVBoxLayout(fieldWithError);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(0);
    m_emailField->field()->setPlaceholderText(sardel::tr("enter_email"));
    m_emailField->setErrorText(m_invalidEmailMsg);
    // Keeping the field valid hides its fixed 20-px error line. The message shows in the wrapping
    // label below instead, and the border still turns red through setErrorText.
    m_emailField->setValid(true);
    fieldColumn->addWidget(m_emailField);
    m_emailField->show();
    if (!m_invalidEmailMsg.isEmpty()) {
        auto *error = new InterText(m_invalidEmailMsg, styled(12, std::nullopt, errorRed()));
        error->setObjectName(QStringLiteral("resetEmailError"));
        // The alignment is copied from the field's hidden error line, so the label follows the
        // same reading direction.
        error->setAlignment(m_emailField->errorLine()->alignment());
        error->setMinimumHeight(LoginCustomTextField::kErrorLineHeight);
        error->setWordWrap(true);
        fieldColumn->addWidget(error);
    }
    column->addWidget(fieldWithError);

    auto *submit = new PrimaryButton([this] { submitResetPassword(); }, std::nullopt, 70, sardel::tr("submit"), m_loading);
    submit->setObjectName(QStringLiteral("resetSubmit"));
    column->addWidget(submit);
    return form;
}

void LoginScreen::handleSubmit()
{
    dropFocus();
    // One request at a time: a press while one runs sends nothing.
    if (m_loading)
        return;
    const sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
    // When offline with no snackbar on screen, the offline modal opens. When a snackbar is
    // showing, the submit goes on even offline, and a socket failure then shows the no-connection
    // message.
    if (!app().isOnline && !(snackbars && snackbars->hasSnackbars())) {
        showOfflineModal();
        return;
    }
    // Both validators run before their messages are read, so the valid flag reflects this submit.
    m_emailField->validate();
    m_passwordField->validate();
    setValid(m_invalidEmailMsg.isEmpty() && m_invalidPassMsg.isEmpty());
    if (m_valid)
        Steps::submit(this);
}

sardel::Step<> LoginScreen::Steps::submit(LoginScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    try {
        // The step is made first and then awaited; a false result means the failure was already
        // shown by the step itself.
        auto signIn = signInWithEmail(screen);
        if (co_await std::move(signIn)) {
            auto success = handleSuccess(screen);
            co_await std::move(success);
        }
    } catch (const std::exception &error) {
        printl(std::string("The sign-in did not finish: ") + error.what(), LogType::error);
        screen->setMsg(kSomethingWrong);
        screen->setLoading(false);
    }
}

sardel::Step<bool> LoginScreen::Steps::signInWithEmail(LoginScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider &app = LoginScreen::app();
    // Loading is cleared on every failure path below; the success path leaves it set.
    screen->setLoading(true);

    net::Request request;
    request.method = QByteArrayLiteral("POST");
    request.url = QString::fromStdString(configValue("base_url")) + QStringLiteral("/api/login");
    request.headers = screen->requestHeaders();
    request.form = net::Form{{QStringLiteral("email"), screen->m_email->text().trimmed().toLower()},
                                                            {QStringLiteral("pass"), screen->m_password->text()}};
    net::Response response;
    try {
        response = co_await net::send(std::move(request));
    } catch (const net::SocketError &) {
        screen->setLoading(false);
        screen->setMsg(sardel::tr("No Internet connection"));
        co_return false;
    }
    // Whoever was signed in stays signed in: a failed answer says nothing about them.
    const auto failed = [&](const QString &message) {
        screen->setLoading(false);
        screen->setMsg(message);
        return false;
    };
    // Any status other than 200 fails before the body is read.
    if (response.status != 200)
        co_return failed(kSomethingWrong);

    QString email;
    QString uid;
    try {
        const Json answer = net::parseJson(response.body);
        // A refusal's "msg" is logged and then looked up as a translation key, with the generic
        // text when it is empty.
        if (record::qText(record::textAtOr(answer, "status")) != QStringLiteral("success")) {
            const QString refusal = record::qText(record::textAtOr(answer, "msg"));
            printl(refusal, LogType::error);
            co_return failed(refusal.isEmpty() ? kSomethingWrong : sardel::tr(refusal));
        }
        // An answer without "user", or a body that cannot be parsed, leaves email or uid empty and
        // fails below with the generic text.
        const auto user = answer.find("user");
        if (user != answer.end()) {
            email = record::qText(record::textAtOr(*user, "email"));
            uid = record::qText(record::textAtOr(*user, "firebase_uid"));
        }
    } catch (const net::AnswerError &) {
    }
    if (email.isEmpty() || uid.isEmpty())
        co_return failed(kSomethingWrong);

    // Kept only with a readable account summary: a sign-in that shows an error
    // leaves nobody new signed in. It runs on when the page goes meanwhile.
    auto complete = app.completeSignIn(email, uid);
    // The sign-in is completed through AppProvider; a false result shows the generic failure.
    if (!co_await std::move(complete))
        co_return failed(kSomethingWrong);
    co_return true;
}

sardel::Step<> LoginScreen::Steps::handleSuccess(LoginScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider &app = LoginScreen::app();
    DBProvider &db = LoginScreen::db();
    // The callback is copied before the awaits below.
    const OnSuccess next = screen->onSuccess;
    // The summary was read a moment ago: a refresh that fails now changes
    // nothing and is no reason to stay on the page.
    try {
        auto refresh = app.getSearchPage();
        // Only a refresh that returns true is written to the database.
        if (co_await std::move(refresh))
            db.setUser(app);
    } catch (const std::exception &error) {
        printl(std::string("The account summary was not refreshed: ") + error.what(), LogType::error);
    }
    // The selected index and the login-page flag are set before the page is left, whether through
    // the callback or by replacing it with the frame route.
    app.setSelectedIndex(0);
    app.setShowLoginPage();
    if (next) {
        next();
    } else if (sardel::Navigator *navigator = sardel::Navigator::of(screen)) {
        navigator->replaceNamed(route::kFrame);
    }
}

void LoginScreen::submitResetPassword()
{
    // Unlike sign-in, the reset path neither checks the connection nor drops focus, and it
    // validates only the address.
    if (m_loading)
        return;
    m_emailField->validate();
    if (!m_invalidEmailMsg.isEmpty())
        return;
    Steps::sendResetPassword(this);
}

sardel::Step<> LoginScreen::Steps::sendResetPassword(LoginScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    screen->setLoading(true);
    net::Request request;
    request.method = QByteArrayLiteral("POST");
    request.url = QString::fromStdString(configValue("base_url")) + QStringLiteral("/api/reset-password");
    request.headers = screen->requestHeaders();
    // The address is lowercased but not trimmed, unlike the sign-in request.
    request.form = net::Form{{QStringLiteral("email"), screen->m_email->text().toLower()}};
    // The status stays "error" unless a 200 answer gives one, while the message is read from the
    // body whatever the status.
    QString status = QStringLiteral("error");
    QString message;
    try {
        const net::Response response = co_await net::send(std::move(request));
        try {
            const Json answer = net::parseJson(response.body);
            message = record::qText(record::textAtOr(answer, "msg"));
            // An answer that is not HTTP 200 is no sent mail, whatever it says.
            if (response.status == 200)
                status = record::qText(record::textAtOr(answer, "status"));
        } catch (const net::AnswerError &) {
        }
    } catch (const std::exception &) {
        // Any exception from sending becomes the no-connection message; a parse failure is ignored
        // by the inner catch.
        message = sardel::tr("No Internet connection");
    }
    // The result view shows only with a message; an answer without one still ends there.
    if (message.isEmpty())
        message = kSomethingWrong;
    // Each setter asks for a rebuild, and the message is what switches the form to the result
    // view.
    screen->setStatus(status);
    screen->setMsg(message);
    screen->setLoading(false);
}

// ---- LoginWidget

LoginWidget::LoginWidget(OnSuccess onSuccess, QWidget *parent)
    : QWidget(parent)
    , onSuccess(onSuccess)
    , m_screen(new LoginScreen(std::move(onSuccess)))
{
    setObjectName(QStringLiteral("LoginWidget"));
    fillBackground(this, Qt::white);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screen);
}

void LoginWidget::mousePressEvent(QMouseEvent *event)
{
    // A press anywhere on the widget that reaches it clears focus app-wide; field presses are
    // accepted by the field and never get here.
    dropFocus();
    event->accept();
}

} // namespace korvo
