/*
 * Builds the sign-up page and runs the registration. CreateAccountTextField puts a line edit in an
 * outlined box with an error line below it, and validate() fills that line from the field's
 * validator. The screen makes its four fields once, and every build() re-adds them to a fresh
 * page, which happens whenever loading or password visibility changes. handleRegister validates
 * the fields and starts Steps::registerAccount: when online, it posts the e-mail and password to
 * the back end; when offline, it writes a local account. On success, handleSuccess reads the
 * account summary and then moves to checkout, the frame or the vehicle preview, depending on the
 * flags the screen was made with.
 */
#include "pages/auth/create_account_screen.h"

#include "config/config.h"
#include "models/offline_user.h"
#include "models/record_error.h"
#include "pages/auth/login_widget.h"
#include "pages/checkout_screen.h"
#include "pages/screen_support.h"
#include "pages/vehicle_preview_screen.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/email_syntax.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/palette.h"
#include "utils/preferences.h"
#include "utils/routes.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/line_divider.h"
#include "widgets/primary_button.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

namespace korvo {

namespace {

// One benefit of an account: its picture (60 by 60) and its text.
class BenefitItem final : public QWidget
{
    Q_OBJECT
public:
    // `picture` names one of the benefit pictures ("laptop-search.svg"); the
    // rendered picture of that drawing is shown.
    BenefitItem(const QString &text, const QString &picture, QWidget *parent = nullptr);

    // Maps a drawing name to its pre-rendered PNG: "laptop-search.svg" becomes
    // "images/benefits/laptop-search.png", since completeBaseName drops only the last suffix.
    static QString assetFor(const QString &picture);
};

} // namespace

namespace {

using Json = nlohmann::ordered_json;

// Grey behind the benefits block, which sets it apart from the white form above it.
const QColor kPageBackground(0xFFF5F5F5);
namespace KORVO_UNIT {
// The widest the form and the benefits column grow; past this width, the stretches around them
// keep them centred.
constexpr int kMaxWidth = 860;
} // namespace KORVO_UNIT

// The outlined box of a sign-up field.
class OutlinedBox final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(grey(), 1));
        painter.setBrush(Qt::white);
        // The half-pixel inset puts the one-pixel pen on whole pixels, so the border stays sharp
        // and is not clipped at the widget's edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

namespace KORVO_UNIT {
// A flat text link in the brand blue.
QPushButton *makeLink(const QString &text, int size, std::function<void()> onTap)
{
    auto *link = new QPushButton(text);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFocusPolicy(Qt::TabFocus);
    link->setFont(InterText::fontFor(styled(size, QFont::DemiBold)));
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 4px 2px; }")
                            .arg(brandBlue().name()));
    // The callback is moved into the lambda, and the link itself is the connection's context, so
    // the connection ends when the link is deleted.
    QObject::connect(link, &QPushButton::clicked, link, [onTap = std::move(onTap)] { onTap(); });
    return link;
}
} // namespace KORVO_UNIT

} // namespace

// ---- CreateAccountTextField

CreateAccountTextField::CreateAccountTextField(const QString &hint, bool obscure, QLineEdit *controller,
                                               Validator validator, QWidget *trailing,
                                               std::function<void()> onEditingComplete, Keyboard keyboard,
                                               QWidget *parent)
    : QWidget(parent)
    , m_field(controller ? controller : new QLineEdit)
    , m_validator(std::move(validator))
    , m_errorLine(new InterText(QString(), styled(12, std::nullopt, errorRed())))
{
    // Fixed height: the box and the error line below it set the height, and only the width
    // stretches.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_field->setFont(InterText::fontFor(styled(22, std::nullopt, Qt::black)));
    QPalette palette = m_field->palette();
    // The placeholder takes the hint style's colour, or grey when that style sets none.
    palette.setColor(QPalette::PlaceholderText, hintStyle().color.value_or(grey()));
    palette.setColor(QPalette::Text, Qt::black);
    m_field->setPalette(palette);
    setHint(hint);
    setObscure(obscure);
    switch (keyboard) {
    case Keyboard::email:
        m_field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        break;
    case Keyboard::phone:
        m_field->setInputMethodHints(Qt::ImhDigitsOnly);
        // The phone field accepts any number of digits, including none, and nothing else; the
        // validator is parented to the line edit and goes away with it.
        m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_field));
        break;
    case Keyboard::text:
        break;
    }
    // Return in the field runs onEditingComplete, which the screen uses to move focus to the next
    // field or, in the phone field, to register.
    if (onEditingComplete)
        connect(m_field, &QLineEdit::returnPressed, this, [onEditingComplete = std::move(onEditingComplete)] {
            onEditingComplete();
        });

    auto *box = new OutlinedBox;
    box->setMinimumHeight(70);
    // m_row is kept so that setTrailing can add a widget after the text later.
    m_row = new QHBoxLayout(box);
    m_row->setContentsMargins(14, 7, 8, 7);
    m_row->addWidget(m_field, 1);
    m_field->show();
    setTrailing(trailing);

    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setWordWrap(true);
    // Hidden until validate() finds an error.
    m_errorLine->hide();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(box);
    column->addWidget(m_errorLine);
    // Sets the start alignment for the current direction; changeEvent repeats this whenever the
    // direction changes.
    alignToDirection();
}

bool CreateAccountTextField::validate()
{
    // An empty string from the validator means valid, and a field without a validator is always
    // valid; each call replaces the previous message.
    m_errorText = m_validator ? m_validator(m_field->text()) : QString();
    m_errorLine->setText(m_errorText);
    m_errorLine->setVisible(!m_errorText.isEmpty());
    return m_errorText.isEmpty();
}

void CreateAccountTextField::setHint(const QString &hint)
{
    m_field->setPlaceholderText(hint);
}

void CreateAccountTextField::setObscure(bool obscure)
{
    m_field->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void CreateAccountTextField::setTrailing(QWidget *trailing)
{
    // Passing the widget that is already there does nothing, which keeps it from being deleted and
    // then used.
    if (m_trailing == trailing)
        return;
    // The previous trailing widget is deleted even when the caller made it; passing nullptr just
    // removes it.
    delete m_trailing;
    m_trailing = trailing;
    if (trailing) {
        m_row->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}

void CreateAccountTextField::alignToDirection()
{
    // visualAlignment turns AlignLeft into AlignRight for right-to-left text, and AlignAbsolute
    // stops Qt from mirroring it a second time.
    const Qt::Alignment start = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignAbsolute;
    m_field->setAlignment(start | Qt::AlignVCenter);
    m_errorLine->setAlignment(start | Qt::AlignVCenter);
}

void CreateAccountTextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToDirection();
    QWidget::changeEvent(event);
}

// ---- BenefitItem

QString BenefitItem::assetFor(const QString &picture)
{
    return QStringLiteral("images/benefits/") + QFileInfo(picture).completeBaseName() + QStringLiteral(".png");
}

BenefitItem::BenefitItem(const QString &text, const QString &picture, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("benefitItem"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(20);
    auto *image = new QLabel;
    image->setObjectName(QStringLiteral("benefitPicture"));
    image->setFixedSize(60, 60);
    // A picture that cannot be read leaves the 60 by 60 label empty, and the row still shows its
    // text.
    QPixmap pixmap = sardel::readPixmapFile(sardel::AppHost::assetPath(assetFor(picture)));
    if (!pixmap.isNull()) {
        const qreal ratio = qApp->devicePixelRatio();
        // Scaled to the screen's pixel ratio and tagged with it, so the picture is sharp on
        // high-density screens and still takes 60 by 60 logical pixels.
        pixmap = pixmap.scaled(QSize(60, 60) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
        image->setPixmap(pixmap);
    }
    row->addWidget(image, 0, Qt::AlignTop);
    auto *label = new InterText(text, styled(25));
    label->setObjectName(QStringLiteral("benefitText"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
}

// ---- CreateAccountScreen

// The steps that wait on the back end. Those that take the screen are bound to
// it; what the back end has done for the account is kept whatever becomes of it.
struct CreateAccountScreen::Steps
{
    struct Outcome
    {
        bool ok = false;
        QString message;
    };
    static sardel::Step<> registerAccount(CreateAccountScreen *screen);
    // The online registration: [ok, message]. Once ok, the account exists and
    // the user is signed in with it.
    static sardel::Step<Outcome> getOfflineUser(AppProvider &app, DBProvider &db, AppProvider::Headers headers,
                                                QString email, QString password, QString phone);
    static sardel::Step<> handleSuccess(CreateAccountScreen *screen);
};

namespace {

// The phone of an account just made. The account is there whatever becomes of
// the update, so the sign-up does not wait for it.
sardel::Step<> sendNewAccountPhone(AppProvider &app, QString phone)
{
    co_await app.bindSession();
    // A failed update is logged and shown in a toast but not rethrown, since nothing waits on this
    // step.
    try {
        auto update = app.updateUserProfile(QString(), QString(), phone);
        co_await std::move(update);
    } catch (const std::exception &error) {
        printl(std::string("The phone of the new account was not saved: ") + error.what(), LogType::error);
        Toaster::showToast(sardel::tr("phone_not_saved"), QStringLiteral("error"));
    }
}

} // namespace

CreateAccountScreen::CreateAccountScreen(bool goToCheckout, bool goToMainPage, QWidget *parent)
    : sardel::View(parent)
    , m_goToCheckout(goToCheckout)
    , m_goToMainPage(goToMainPage)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
    , m_db(sardel::Providers::instance().lookup<DBProvider>())
    , m_email(new QLineEdit)
    , m_password(new QLineEdit)
    , m_confirm(new QLineEdit)
    , m_phone(new QLineEdit)
{
    setObjectName(QStringLiteral("CreateAccountScreen"));
    m_email->setObjectName(QStringLiteral("signUpEmail"));
    m_password->setObjectName(QStringLiteral("signUpPassword"));
    m_confirm->setObjectName(QStringLiteral("signUpConfirm"));
    m_phone->setObjectName(QStringLiteral("signUpPhone"));

    // Builds a validator that compares with the other password box. A length under 6 gives the
    // length hint first, before any mismatch: "abc" gets the hint, and "abcdef" against "abcdeg"
    // gets "did not match". Password and confirm each check against the other, so a mismatch shows
    // under both.
    const auto passwordRule = [](const QLineEdit *other) {
        return [other](const QString &text) {
            if (text.size() < 6)
                return sardel::tr("password_hint");
            if (text != other->text())
                return sardel::tr("Password did not match");
            return QString();
        };
    };
    // The fields are made once here and re-added by every build(), so typed text survives a
    // rebuild.
    m_emailField = keep(new CreateAccountTextField(
        sardel::tr("enter_email"), false, m_email,
        [](const QString &text) { return isEmailAddress(text) ? QString() : sardel::tr("enter_valid_email"); }, nullptr,
        [this] { m_password->setFocus(Qt::OtherFocusReason); }, CreateAccountTextField::Keyboard::email));
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_passwordField = keep(new CreateAccountTextField(sardel::tr("enter_password"), true, m_password,
                                                      passwordRule(m_confirm), nullptr,
                                                      [this] { m_confirm->setFocus(Qt::OtherFocusReason); },
                                                      CreateAccountTextField::Keyboard::text));
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_confirmField = keep(new CreateAccountTextField(sardel::tr("confirm_password"), true, m_confirm,
                                                     passwordRule(m_password), nullptr,
                                                     [this] { m_phone->setFocus(Qt::OtherFocusReason); },
                                                     CreateAccountTextField::Keyboard::text));
    m_confirmField->setObjectName(QStringLiteral("confirmField"));
    // The phone field has no validator and so never blocks registration; Return in it registers.
    m_phoneField = keep(new CreateAccountTextField(sardel::tr("Enter your phone (for support)"), false, m_phone, {},
                                                   nullptr, [this] { handleRegister(); },
                                                   CreateAccountTextField::Keyboard::phone));
    m_phoneField->setObjectName(QStringLiteral("phoneField"));
    m_scroll = keep(new sardel::ScrollArea);
}

void CreateAccountScreen::setLoading(bool value)
{
    m_loading = value;
    // A rebuild is needed because the button's loading look is fixed when build() creates it.
    markNeedsBuild();
}

void CreateAccountScreen::toggleShowPassword()
{
    m_showPassword = !m_showPassword;
    markNeedsBuild();
}

QWidget *CreateAccountScreen::build()
{
    auto *content = new QWidget;
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, QString()));

    auto *page = new QWidget;
    page->setMaximumWidth(KORVO_UNIT::kMaxWidth);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(12);
    auto *title = new InterText(sardel::tr("Create Account"), styled(30, QFont::Bold), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("signUpTitle"));
    column->addWidget(title);

    // Hints go through sardel::tr again on each build.
    m_emailField->setHint(sardel::tr("enter_email"));
    m_passwordField->setHint(sardel::tr("enter_password"));
    m_confirmField->setHint(sardel::tr("confirm_password"));
    m_phoneField->setHint(sardel::tr("Enter your phone (for support)"));
    m_passwordField->setObscure(!m_showPassword);
    m_confirmField->setObscure(!m_showPassword);
    // A new eye button on each build, whose icon, colour and accessible name follow
    // m_showPassword; setTrailing deletes the one from the previous build.
    auto *eye = new IconButton(glyphs::named(m_showPassword ? "eye" : "eye-off"), 26,
                               m_showPassword ? brandBlue() : grey());
    eye->setObjectName(QStringLiteral("eyeButton"));
    eye->setCursor(Qt::PointingHandCursor);
    eye->setAccessibleName(sardel::tr(m_showPassword ? "a11y_hide_password" : "a11y_show_password"));
    connect(eye, &QAbstractButton::clicked, this, [this] { toggleShowPassword(); });
    m_passwordField->setTrailing(eye);
    for (CreateAccountTextField *field : {m_emailField, m_passwordField, m_confirmField, m_phoneField}) {
        column->addWidget(field);
        field->show();
    }

    // A fixed label, the same in every language.
    auto *create = new PrimaryButton([this] { handleRegister(); }, std::nullopt, 70, QStringLiteral("Create Account"),
                                     m_loading);
    create->setObjectName(QStringLiteral("createAccountButton"));
    column->addWidget(create);

    // Stretches of 1 on each side of a page with weight 100 keep the page centred; once the page
    // reaches kMaxWidth, the stretches take the rest of the width.
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(page, 100);
    centred->addStretch(1);
    holderColumn->addLayout(centred);
    holderColumn->addWidget(buildDescription());
    holderColumn->addStretch(1);

    auto *scroll = static_cast<sardel::ScrollArea *>(m_scroll);
    // The same scroll area from the constructor gets this build's content.
    scroll->setContent(holder);
    scroll->show();
    layout->addWidget(scroll, 1);
    return content;
}

QWidget *CreateAccountScreen::buildDescription()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("benefitsBlock"));
    fillBackground(block, kPageBackground);
    auto *outer = new QHBoxLayout(block);
    outer->setContentsMargins(20, 20, 20, 30);
    auto *inner = new QWidget;
    inner->setMaximumWidth(KORVO_UNIT::kMaxWidth);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *signInRow = new QHBoxLayout;
    signInRow->setSpacing(4);
    signInRow->addStretch(1);
    signInRow->addWidget(new InterText(sardel::tr("already_have_account"), styled(18)));
    // Pushes the login page on this screen's navigator; the callback given to it replaces the root
    // navigator's page with the vehicle preview.
    auto *signIn = KORVO_UNIT::makeLink(sardel::tr("signin"), 18, [this] {
        if (sardel::Navigator *navigator = sardel::Navigator::of(this))
            navigator->push(new LoginWidget([] {
                if (sardel::Navigator *root = sardel::Navigator::root())
                    root->replace(new VehiclePreviewScreen);
            }));
    });
    signIn->setObjectName(QStringLiteral("signInLink"));
    signInRow->addWidget(signIn);
    signInRow->addWidget(new InterText(QStringLiteral("!"), styled(18)));
    signInRow->addStretch(1);
    column->addLayout(signInRow);

    auto *title = new InterText(sardel::tr("Benefits of signing up"), styled(26, QFont::Bold), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("benefitsTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    auto *subtitle = new InterText(sardel::tr("signup_b_subtitle"), styled(18, std::nullopt, darkGrey()), Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    const std::pair<const char *, const char *> benefits[] = {
        {"benefit1", "laptop-search.svg"}, {"benefit2", "tools.svg"}, {"benefit3", "report.svg"}};
    // Dividers go only between items, so the three benefits get two dividers.
    bool first = true;
    for (const auto &[key, picture] : benefits) {
        if (!first)
            column->addWidget(new LineDivider);
        first = false;
        column->addWidget(new BenefitItem(sardel::tr(key), QString::fromLatin1(picture)));
    }

    outer->addStretch(1);
    outer->addWidget(inner, 100);
    outer->addStretch(1);
    return block;
}

void CreateAccountScreen::handleRegister()
{
    // One registration at a time: a press while one runs sends nothing and
    // leaves the running one to finish.
    if (m_loading)
        return;
    // validate() comes before `&& valid`, so it runs on every field and each one shows its error
    // at once; written the other way round, the fields after the first failure would not be
    // checked.
    bool valid = true;
    for (CreateAccountTextField *field : {m_emailField, m_passwordField, m_confirmField, m_phoneField})
        valid = field->validate() && valid;
    if (!valid) {
        printl("INvalid state: ");
        return;
    }
    // Not awaited: the result reaches the user through the loading state, toasts and navigation.
    Steps::registerAccount(this);
}

sardel::Step<> CreateAccountScreen::Steps::registerAccount(CreateAccountScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    // Only the e-mail is trimmed here; the phone is trimmed when it is sent after registration.
    const QString email = screen->m_email->text().trimmed();
    const QString phone = screen->m_phone->text();
    AppProvider &app = screen->m_app;
    DBProvider &db = screen->m_db;
    try {
        if (app.isOnline) {
            // The e-mail stored before this attempt, so the saved lists of a user who was signed
            // in can be restored if the registration fails.
            const QString storeEmail = db.userEmail;
            db.addOrUpdateOfflineUser(email);
            screen->setLoading(true);
            // Everything the request needs is passed by value, so the request does not read from
            // the screen afterwards.
            auto registration = getOfflineUser(app, db, screen->m_headers, email, screen->m_password->text(), phone);
            const Outcome outcome = co_await std::move(registration);
            if (outcome.ok) {
                auto success = handleSuccess(screen);
                co_await std::move(success);
                co_return;
            }
            // A user who was signed in keeps their saved lists.
            if (app.isLoggedIn() && !storeEmail.isEmpty() && db.userEmail != storeEmail)
                db.getDecodeReports(storeEmail);
            screen->setLoading(false);
            Toaster::showToast(outcome.message, QStringLiteral("error"));
            co_return;
        }
        // Offline, the account is written to the local store instead, and only for an e-mail the
        // store does not know yet.
        if (db.offlineUserExists(email)) {
            Toaster::showToast(sardel::tr("An account with this email already exists"), QStringLiteral("error"));
            co_return;
        }
        // keepOfflineAccount shows its own toast when it fails, so this path only stops.
        if (!screen->keepOfflineAccount(email, phone))
            co_return;
        auto success = handleSuccess(screen);
        co_await std::move(success);
        // The reports for the new e-mail are loaded after handleSuccess has run.
        db.getDecodeReports(email);
    } catch (const std::exception &error) {
        printl(std::string("The sign-up did not finish: ") + error.what(), LogType::error);
        screen->setLoading(false);
        Toaster::showToast(sardel::tr("Something went wrong"), QStringLiteral("error"));
    }
}

bool CreateAccountScreen::keepOfflineAccount(const QString &email, const QString &phone)
{
    // A blank profile with only the e-mail and the phone, and zero credits.
    User profile;
    profile.name = std::string();
    profile.email = email.toStdString();
    profile.address = std::string();
    profile.city = std::string();
    profile.state = std::string();
    profile.country = std::string();
    profile.phone = phone.toStdString();
    profile.credits = 0;
    OfflineUser account;
    account.email = email.toStdString();
    account.password = m_password->text().toStdString();
    account.phone = phone.toStdString();
    account.user = profile;

    // The account is written first: when its password cannot be protected the
    // store keeps nothing of it, and the user must know it was not kept instead
    // of losing it at the next start.
    if (!m_db.saveOfflineUser(account)) {
        Toaster::showToast(sardel::tr("offline_account_not_kept"), QStringLiteral("error"));
        return false;
    }
    // A preference that cannot be stored is only logged, because the account is already written
    // and the sign-up goes on.
    try {
        Preferences::instance().setString(QStringLiteral("email"), email);
    } catch (const std::exception &error) {
        printl(std::string("The e-mail preference was not stored: ") + error.what(), LogType::warning);
    }
    // The new account becomes the current one in both providers.
    m_db.addOrUpdateOfflineUser(email);
    m_app.setUserProfile(profile);
    m_app.setRegisteredUser(account);
    return true;
}

sardel::Step<CreateAccountScreen::Steps::Outcome>
CreateAccountScreen::Steps::getOfflineUser(AppProvider &app, DBProvider &db, AppProvider::Headers headers, QString email,
                                           QString password, QString phone)
{
    // Bound to the provider rather than the screen, so this step goes on even if the sign-up page
    // goes away while it waits.
    co_await sardel::bindTo(&app);
    net::Request request;
    request.method = QByteArrayLiteral("POST");
    request.url = QString::fromStdString(configValue("base_url")) + QStringLiteral("/api/register");
    request.headers = std::move(headers);
    // Only the e-mail and the password are posted; the phone goes in a separate profile update
    // once the account exists.
    request.form = net::Form{{QStringLiteral("email"), email},
                                                            {QStringLiteral("pass"), password}};
    net::Response response;
    try {
        // A socket failure is reported as no connection; any other exception from send reaches the
        // caller's catch.
        response = co_await net::send(std::move(request));
    } catch (const net::SocketError &) {
        co_return Outcome{false, sardel::tr("No Internet connection")};
    }
    // Whoever was signed in stays signed in: a failed answer says nothing about them.
    if (response.status != 200)
        co_return Outcome{false, sardel::tr("Something went wrong")};
    QString registeredEmail;
    QString uid;
    try {
        const Json answer = net::parseJson(response.body);
        const QString status = record::qText(record::textAtOr(answer, "status"));
        if (status != QStringLiteral("success")) {
            const QString message = record::qText(record::textAtOr(answer, "message"));
            // A message containing "exist", or the status "exist", is reported as an existing
            // account; any other refusal shows the server's message, or the general error when the
            // message is empty.
            if (message.contains(QStringLiteral("exist")) || status == QStringLiteral("exist"))
                co_return Outcome{false, sardel::tr("An account with this email already exists")};
            co_return Outcome{false, message.isEmpty() ? sardel::tr("Something went wrong") : message};
        }
        const auto data = answer.find("data");
        if (data != answer.end()) {
            registeredEmail = record::qText(record::textAtOr(*data, "email"));
            uid = record::qText(record::textAtOr(*data, "firebase_uid"));
        }
    } catch (const net::AnswerError &) {
    }
    // Both values must be present: for example, a "success" answer without a data object still
    // counts as a failure.
    if (registeredEmail.isEmpty() || uid.isEmpty())
        co_return Outcome{false, sardel::tr("Something went wrong")};

    // The account exists from here on: the user is signed in with it, and
    // nothing that fails later says otherwise.
    app.setUserEmail(registeredEmail);
    app.setFirebaseUid(uid);
    db.setUserEmail(registeredEmail);
    db.setUser(app);
    // Not awaited, so the sign-up goes on while the phone update runs and reports its own failure.
    sendNewAccountPhone(app, phone.trimmed());
    co_return Outcome{true, QString()};
}

sardel::Step<> CreateAccountScreen::Steps::handleSuccess(CreateAccountScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider &app = screen->m_app;
    DBProvider &db = screen->m_db;
    // The user is signed in already: a summary that does not come is no reason
    // to stay on the sign-up.
    try {
        auto summary = app.getSearchPage();
        co_await std::move(summary);
    } catch (const std::exception &error) {
        printl(std::string("The account summary after the sign-up could not be read: ") + error.what(), LogType::error);
    }
    // The user is stored again after the summary, whether or not the summary arrived.
    db.setUser(app);
    app.setSelectedIndex(0);
    app.setShowLoginPage();
    screen->setLoading(false);
    sardel::Navigator *navigator = sardel::Navigator::of(screen);
    // The screen may have been left while the summary loaded; then loading has still ended, but
    // there is no navigation.
    if (!navigator || !isOnShow(screen))
        co_return;
    if (screen->m_goToCheckout) {
        // Checkout opens with the first plan the provider holds.
        if (!app.plans.empty()) {
            navigator->replace(new CheckoutScreen(app.plans.front()));
        } else {
            // No plan to check out: the plans page, where one can be chosen once they load.
            navigator->pushNamedAndRemoveAll(route::kFrame);
            app.setSelectedIndex(4);
        }
    } else if (screen->m_goToMainPage) {
        navigator->pushNamedAndRemoveAll(route::kFrame);
    } else {
        navigator->replace(new VehiclePreviewScreen);
    }
}

} // namespace korvo

#include "create_account_screen.moc"
