#include "app/splash_screen.h"

#include "app/main_page.h"
#include "app/splash_picture.h"
#include "config/deployment.h"
#include "models/decode_brain.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/channels.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/step.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "services/toaster.h"
#include "utils/app_fonts.h"
#include "utils/crypto_library.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/palette.h"
#include "utils/preferences.h"
#include "widgets/inter_text.h"

#include <QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QHostAddress>
#include <QLabel>
#include <QPainter>
#include <QImage>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#ifndef KORVO_VERSION
#define KORVO_VERSION "0"
#endif

namespace korvo {

namespace {

// The link that started the program is read once per run.
bool s_initialUriHandled = false;
// The connectivity subscription lasts for the whole run.
std::unique_ptr<sardel::EventSubscription> s_connectivity;
// How long the start may wait for the services in all; the rest of the start
// is local and quick, so the main page shows within 40 s whatever they do.
int s_networkBudgetMs = 35000;
// So does the deep-link subscription: a second launch can hand a link over at
// any time, long after this screen has gone.
std::unique_ptr<sardel::EventSubscription> s_links;


AppProvider &appProvider()
{
    return sardel::Providers::instance().lookup<AppProvider>();
}

DBProvider &dbProvider()
{
    return sardel::Providers::instance().lookup<DBProvider>();
}

QString preference(const QString &key)
{
    return Preferences::instance().getString(key).value_or(QString());
}

// Online for the kinds that reach the internet by themselves; a VPN or an
// unknown link alone does not count. With several kinds, any one that counts is enough.
bool onlineFor(const sardel::Json &kinds)
{
    static const char *const kOnline[] = {"bluetooth", "wifi", "ethernet", "mobile"};
    if (!kinds.is_array())
        return false;
    for (const auto &kind : kinds) {
        if (!kind.is_string())
            continue;
        for (const char *online : kOnline)
            if (kind.get<std::string>() == online)
                return true;
    }
    return false;
}

bool isNoneOnly(const sardel::Json &kinds)
{
    if (!kinds.is_array() || kinds.empty())
        return true;
    for (const auto &kind : kinds)
        if (!kind.is_string() || kind.get<std::string>() != "none")
            return false;
    return true;
}

class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(rect());
        QPen pen(brandBlue(), 3);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(rect().adjusted(8, 8, -8, -8), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

} // namespace

// The start-up steps that wait: coroutines. Those that touch the screen take
// it and hold a guard on it across every wait.
namespace {

// Who the start finds signed in: the stored e-mail and the profile stored for it.
struct StartUser
{
    QString email;
    std::optional<User> stored;
};

// Signs out here and in the store, and forgets who the start found.
void signOutAtStart(AppProvider &app, DBProvider &db, StartUser &user)
{
    app.signOut();
    db.signOut();
    user.email.clear();
    user.stored.reset();
}

bool isWaitingAccount(const QString &email, const OfflineUser &waiting)
{
    return email.trimmed().compare(QString::fromStdString(waiting.email).trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

struct SplashScreen::Steps
{
    static QCoro::Task<> _handleInitialUri(SplashScreen *screen);
    // Starts once `connectivity` (the first reading of the connection state) is
    // done. What leads on from the splash screen is bound to it; the loading of
    // the store runs to its end whatever became of the screen.
    static sardel::Step<> _loadDependencies(SplashScreen *screen, QCoro::Task<> connectivity);
    // True once the store is loaded; false without the app's shared state.
    static QCoro::Task<bool> _loadStore(QCoro::Task<> connectivity);
    // The loading's two steps about who is signed in: the account waiting since
    // an offline sign-up (registered, kept waiting or dropped; what is left of
    // it comes back), then the stored user that goes with the stored user id.
    static QCoro::Task<std::optional<OfflineUser>> _settleWaitingAccount(AppProvider &app, DBProvider &db,
                                                                         StartUser &user);
    static void _restoreStoredUser(AppProvider &app, DBProvider &db, StartUser &user,
                                   const std::optional<OfflineUser> &waiting);
    static QCoro::Task<> setInitialConnectivity();
    // Completes once the connection state has been read for the first time.
    static QCoro::Task<> startConnectivityWatch();
    static sardel::Step<bool> _makeNetworkCalls(SplashScreen *screen);
    static QCoro::Task<> _getAndSetEmailFromStorage(SplashScreen *screen);
    static sardel::Step<> _updateUserReports();
    static QCoro::Task<> _setIP();
    static QCoro::Task<> getLocation(QString ip);
};

SplashScreen::SplashScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("SplashScreen"));
    // Not from here: coroutines run eagerly up to their first pause, so the
    // loading would run before this screen is on the stack and before the
    // connection state is known (an offline start would register a waiting
    // account, and the main page could end up under this screen).
    sardel::AppHost::afterFirstFrame(this, [this] { setUp(); });
}

void SplashScreen::setUp()
{
    // Neither is needed for the first frame and both are for what follows it:
    // OpenSSL (loading it and its set-up, some 10 ms) gets ready on a worker
    // while this thread registers the bundled fonts, so that the first request
    // of the loading waits for neither, and the main page is never laid out
    // before its font is there, however quickly the loading ends.
    QThreadPool::globalInstance()->start([] { crypto::prepare(); });
    loadAppFonts();
    QCoro::Task<> connectivity = Steps::startConnectivityWatch();
    _handleIncomingLinks();
    Steps::_handleInitialUri(this);
    // Before the loading sets the profile: the User-Agent is made without it.
    _getDeviceInfo();
    Steps::_loadDependencies(this, std::move(connectivity));
}

SplashScreen::~SplashScreen()
{
    // A start cut short (the window closed) must not leave later requests short.
    net::clearDeadline();
}

// ---- Deep links ---------------------------------------------------------------

void SplashScreen::_handleIncomingLinks()
{
    // Without an engine (the screen alone in tests) there is nothing to listen to.
    if (s_links || !sardel::AppHost::messenger())
        return;
    QPointer<SplashScreen> self(this);
    auto onLink = [](const sardel::Json &link) {
        printl("got uri: " + (link.is_string() ? link.get<std::string>() : link.dump()));
    };
    auto onError = [self](const std::string &, const std::string &message) {
        // Errors are printed only while the splash screen is there.
        if (self)
            printl("got err: " + message);
    };
    s_links = std::make_unique<sardel::EventSubscription>(
        sardel::EventChannel("korvo/deep_links").listen(std::move(onLink), std::move(onError)));
}

QCoro::Task<> SplashScreen::Steps::_handleInitialUri(SplashScreen *screen)
{
    if (s_initialUriHandled)
        co_return;
    s_initialUriHandled = true;
    QPointer<SplashScreen> self(screen);
    try {
        const sardel::Json link = co_await sardel::MethodChannel("korvo/deep_links").invoke("getInitialLink");
        if (!link.is_string()) {
            printl("no initial uri");
            co_return;
        }
        const std::string text = link.get<std::string>();
        if (!QUrl(QString::fromStdString(text), QUrl::StrictMode).isValid()) {
            if (self)
                printl("malformed initial uri");
            co_return;
        }
        printl("got initial uri: " + text);
    } catch (const sardel::PlatformException &) {
        printl("falied to get initial uri");
    }
}

// ---- Connectivity ---------------------------------------------------------------

void SplashScreen::setNetworkBudgetForTests(int ms)
{
    s_networkBudgetMs = ms;
}

void SplashScreen::forgetConnectivityWatchForTests()
{
    s_connectivity.reset();
    s_links.reset();
}

QCoro::Task<> SplashScreen::Steps::startConnectivityWatch()
{
    if (s_connectivity)
        co_return;
    s_connectivity = std::make_unique<sardel::EventSubscription>(
        sardel::EventChannel("korvo/connectivity").listen([](const sardel::Json &kinds) {
            try {
                appProvider().setIsOnline(onlineFor(kinds));
            } catch (const std::logic_error &) {
            }
        }));
    co_await setInitialConnectivity();
}

QCoro::Task<> SplashScreen::Steps::setInitialConnectivity()
{
    try {
        const sardel::Json kinds = co_await sardel::MethodChannel("korvo/connectivity").invoke("check");
        co_await appProvider().setIsOnline(!isNoneOnly(kinds));
    } catch (const std::exception &error) {
        printl(QStringLiteral("Cannot read the connection state: ") + QString::fromUtf8(error.what()), LogType::error);
    }
}

// ---- Device information ------------------------------------------------------------

QString SplashScreen::userAgentFor(const QString &computerName, const QString &version, const QString &email)
{
    QString text = QStringLiteral("Device: ") + computerName + QStringLiteral(", OS: ") + QStringLiteral("Windows") +
                   QStringLiteral(", desktop app version: ") + version + QStringLiteral(" ");
    if (!email.isEmpty())
        text += QStringLiteral(", User email: ") + email;
    return text;
}

void SplashScreen::_getDeviceInfo()
{
    try {
        AppProvider &app = appProvider();
        app.setUserAgent(userAgentFor(QSysInfo::machineHostName(), QStringLiteral(KORVO_VERSION),
                                      QString::fromStdString(app.userProfile.email)));
    } catch (const std::logic_error &) {
    }
}

// ---- Loading ---------------------------------------------------------------------

sardel::Step<> SplashScreen::Steps::_loadDependencies(SplashScreen *screen, QCoro::Task<> connectivity)
{
    co_await sardel::bindToScreen(screen);
    // The start awaits a few requests one after the other (a waiting account's
    // registration, the live-chat setting, the account summary); each has its own
    // limits, and together they must still leave the user on the main page soon.
    net::setDeadline(s_networkBudgetMs);
    const auto endDeadline = qScopeGuard([] { net::clearDeadline(); });
    QCoro::Task<bool> loading = _loadStore(std::move(connectivity));
    if (!co_await std::move(loading))
        co_return; // a splash screen without the app's shared state (tests of the screen alone)
    try {
        co_await _makeNetworkCalls(screen);
        // What the start did not await (the report list, the IP lookups, the
        // plans) keeps the usual limits from here on.
        net::clearDeadline();
    } catch (const std::exception &) {
        printl("Unable to make network calls", LogType::error);
    }
    screen->_handleNavigation();
}

QCoro::Task<bool> SplashScreen::Steps::_loadStore(QCoro::Task<> connectivity)
{
    // Whether a waiting account may be registered depends on it.
    co_await connectivity;
    AppProvider *appPtr = nullptr;
    DBProvider *dbPtr = nullptr;
    try {
        appPtr = &appProvider();
        dbPtr = &dbProvider();
    } catch (const std::logic_error &) {
        co_return false;
    }
    AppProvider &app = *appPtr;
    DBProvider &db = *dbPtr;

    co_await LocalizationService::loadStartupLanguage(app);
    DecodeBrain::setBuildsInBackground(true);
    DecodeBrain::initialize();

    StartUser user;
    user.email = preference(QStringLiteral("email"));
    db.setUserEmail(user.email);
    user.stored = db.getUser(user.email);

    QCoro::Task<std::optional<OfflineUser>> settling = _settleWaitingAccount(app, db, user);
    const std::optional<OfflineUser> waiting = co_await std::move(settling);
    _restoreStoredUser(app, db, user, waiting);
    co_await app.getLiveChatConfig();

    co_await db.getLimit();
    co_await db.getDecodeReports(user.email);
    co_await db.getHistoryReports();
    co_return true;
}

QCoro::Task<std::optional<OfflineUser>> SplashScreen::Steps::_settleWaitingAccount(AppProvider &app, DBProvider &db,
                                                                                   StartUser &user)
{
    std::optional<OfflineUser> waiting = co_await db.getRegisteredUser();
    if (waiting && waiting->passwordLost()) {
        // The password chosen at the offline sign-up cannot be read back on
        // this computer (its protection key is gone): registered with anything
        // else, the account could never be signed in to. It goes, and the user
        // is told to sign up again, as when it could not be kept at all.
        printl(QStringLiteral("The waiting offline account's password can no longer be read; the account is dropped"),
               LogType::warning);
        db.removeRegisteredUser();
        Toaster::showToast(sardel::tr(QStringLiteral("offline_account_not_kept")), QStringLiteral("error"));
        // Nobody stays signed in with the e-mail of an account that does not exist.
        if (isWaitingAccount(user.email, *waiting)) {
            signOutAtStart(app, db, user);
        }
        waiting.reset();
    }
    // A waiting account is registered, and so signed in to, only while nobody
    // else is signed in: whoever signed in after the offline sign-up stays so,
    // and the account waits, untouched, for a start without them.
    if (waiting && !AppProvider::storedFirebaseUid().isEmpty()
        && !isWaitingAccount(user.email, *waiting)) {
        printl(QStringLiteral("Another user is signed in: the waiting offline account keeps waiting"), LogType::warning);
        waiting.reset();
    }
    if (waiting) {
        sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
        if (app.isOnline && !(snackbars && snackbars->hasSnackbars())) {
            const sardel::SnackbarOptions sync = AppProvider::syncSnackbarOptions();
            if (snackbars)
                snackbars->show(sync);
            // Held as the waiting account while it registers, so the registration
            // also sends the phone given at the offline sign-up.
            app.setRegisteredUser(waiting);
            bool refused = false;
            try {
                const AppProvider::Registration registration = co_await app.registerAccount(
                    QString::fromStdString(waiting->email), QString::fromStdString(waiting->password));
                refused = registration.refused;
                if (refused)
                    app.refuseWaitingAccount(registration.result->message);
            } catch (const std::exception &error) {
                printl(QStringLiteral("register error ") + QString::fromUtf8(error.what()), LogType::error);
            }
            if (sardel::Navigator *navigator = sardel::Navigator::root())
                navigator->goBack();
            // Nobody stays signed in with the e-mail of an account that will never exist.
            if (refused && isWaitingAccount(user.email, *waiting)) {
                signOutAtStart(app, db, user);
            }
        } else if (!app.isOnline) {
            app.setRegisteredUser(waiting);
        }
    }

    co_return waiting;
}

void SplashScreen::Steps::_restoreStoredUser(AppProvider &app, DBProvider &db, StartUser &user,
                                             const std::optional<OfflineUser> &waiting)
{
    // The e-mail, the user id and the stored profile go together: a user id
    // that cannot be read (its protection key gone) signs the user out wholly,
    // unless the e-mail is that of the account waiting since an offline sign-up.
    const QString uid = AppProvider::storedFirebaseUid();
    if (uid.isEmpty() && !user.email.isEmpty() && !(waiting && isWaitingAccount(user.email, *waiting))) {
        printl(QStringLiteral("The stored user id cannot be read: the user is signed out"), LogType::warning);
        signOutAtStart(app, db, user);
    }
    if (user.stored) {
        // The frame's pill reads the credit count and the lookup forms read the
        // profile: offline both must show what the stored user holds.
        const std::int64_t credits = user.stored->credits.value_or(0);
        app.userCredits = int(std::clamp<std::int64_t>(credits, 0, std::numeric_limits<int>::max()));
        app.setUserProfile(*user.stored);
    }
    app.setFirebaseUid(uid);
}

sardel::Step<bool> SplashScreen::Steps::_makeNetworkCalls(SplashScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    try {
        co_await _getAndSetEmailFromStorage(screen);
        _setIP();
        appProvider().getPlans();
        co_return true;
    } catch (const std::exception &error) {
        printl(QString::fromUtf8(error.what()), LogType::error);
        co_return false;
    }
}

QCoro::Task<> SplashScreen::Steps::_getAndSetEmailFromStorage(SplashScreen *screen)
{
    screen->setCaptionVisible();
    AppProvider &app = appProvider();
    const QString email = preference(QStringLiteral("email"));
    if (email.isEmpty()) {
        app.signOut();
        app.setUserEmail(QString());
        co_return;
    }
    if (!app.firebaseUid.isEmpty() && app.isOnline) {
        try {
            co_await app.getSearchPage();
            if (!app.userProfile.email.empty())
                dbProvider().setUser(app);
            _updateUserReports();
        } catch (const std::exception &error) {
            printl(QString::fromUtf8(error.what()), LogType::error);
        }
    }
    app.setUserEmail(email);
}

sardel::Step<> SplashScreen::Steps::_updateUserReports()
{
    AppProvider *app = &appProvider();
    // The shared state can be gone by the time the list comes (at the end of a
    // run): the step ends with it.
    co_await sardel::bindTo(app);
    try {
        const bool fetched = co_await app->getUserReports();
        // Only a list the back end gave replaces the stored copy: a refused
        // or failed fetch leaves the provider's list emptied, and storing that
        // would show the next offline start "No records yet!".
        if (fetched)
            dbProvider().setHistoryReports(app->userReports);
    } catch (const std::exception &error) {
        printl(QString::fromUtf8(error.what()), LogType::error);
    }
}

QCoro::Task<> SplashScreen::Steps::_setIP()
{
    try {
        net::Request request;
        request.url = QString::fromStdString(DeploymentSettings::current().requireText("ip_echo_url"));
        const net::Response response = co_await net::send(request);
        const QString ip = QString::fromUtf8(response.body).trimmed();
        // The answer goes into an address and into later requests: only a plain
        // IPv4 address is taken.
        QHostAddress address;
        if (response.status != 200 || !address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol)
            throw net::AnswerError("the IP echo did not answer an IPv4 address");
        appProvider().setUserIP(address.toString());
        co_await getLocation(address.toString());
    } catch (const std::exception &error) {
        try {
            appProvider().createCrashLog(QStringLiteral("set ip error ") + QString::fromUtf8(error.what()));
        } catch (const std::exception &) {
        }
    }
}

QCoro::Task<> SplashScreen::Steps::getLocation(QString ip)
{
    net::Request request;
    request.url = QString::fromStdString(DeploymentSettings::current().requireText("ip_location_url")) +
                  QStringLiteral("?ip=") + ip;
    const net::Response response = co_await net::send(request);
    const nlohmann::ordered_json answer = net::parseJson(response.body);
    // Read but not kept.
    // A missing or null country is " ", not a failure.
    std::string country = " ";
    if (answer.is_object())
        if (const auto it = answer.find("country_name"); it != answer.end() && it->is_string())
            country = it->get<std::string>();
    Q_UNUSED(country);
}

void SplashScreen::_handleNavigation()
{
    if (sardel::Navigator *navigator = sardel::Navigator::of(this))
        navigator->replace(new MainPage());
}

void SplashScreen::setCaptionVisible()
{
    m_visible = true;
    if (!m_captionOpacity)
        return;
    auto *fade = new QPropertyAnimation(m_captionOpacity, "opacity", m_captionOpacity);
    fade->setDuration(200);
    fade->setStartValue(m_captionOpacity->opacity());
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Look ----------------------------------------------------------------------

namespace {

// Brand blue over the whole window with the splash picture fitted inside it;
// the spinner and the caption keep their places above the bottom edge.
class SplashContent final : public QWidget
{
public:
    SplashContent(QWidget *spinner, QWidget *caption)
        : m_picture(splashPicture(sardel::AppHost::assetPath(QStringLiteral("images/splash.png"))))
        , m_spinner(spinner)
        , m_caption(caption)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        spinner->setParent(this);
        caption->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_spinner->move((width() - m_spinner->width()) / 2, height() - 50 - m_spinner->height());
        const int captionHeight = m_caption->sizeHint().height();
        m_caption->setGeometry(0, height() - 25 - captionHeight, width(), captionHeight);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), brandBlue());
        fit();
        if (!m_fitted.isNull())
            painter.drawImage(m_fittedAt, m_fitted);
    }

private:
    // Scaled once per size, when it is first painted at that size: the spinner
    // repaints this screen many times a second, and the first layout passes
    // through sizes that are never painted.
    void fit()
    {
        const qreal ratio = devicePixelRatioF();
        if (m_fittedFor == size() && m_fittedRatio == ratio)
            return;
        m_fittedFor = size();
        m_fittedRatio = ratio;
        m_fitted = QImage();
        if (m_picture.image.isNull() || isEmpty())
            return;
        const QSizeF target = QSizeF(size()) * ratio;
        const QSizeF canvas(m_picture.canvas);
        const qreal scale = std::min(target.width() / canvas.width(), target.height() / canvas.height());
        const QPointF canvasAt((target.width() - canvas.width() * scale) / 2,
                               (target.height() - canvas.height() * scale) / 2);
        // Whole device pixels for the kept part's edges, each within half a
        // pixel of where the scaled canvas puts it.
        const QRectF exact(canvasAt + QPointF(m_picture.content.topLeft()) * scale,
                           QSizeF(m_picture.content.size()) * scale);
        const QPoint topLeft(qRound(exact.left()), qRound(exact.top()));
        const QSize scaled(qRound(exact.right()) - topLeft.x(), qRound(exact.bottom()) - topLeft.y());
        if (scaled.isEmpty())
            return;
        m_fitted = m_picture.image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_fitted.setDevicePixelRatio(ratio);
        m_fittedAt = QPointF(QPointF(topLeft) / ratio).toPoint();
    }

    bool isEmpty() const { return width() <= 0 || height() <= 0; }

    const SplashPicture &m_picture;
    QImage m_fitted;
    QPoint m_fittedAt;
    QSize m_fittedFor;
    qreal m_fittedRatio = 0;
    QWidget *m_spinner;
    QWidget *m_caption;
};

} // namespace

QWidget *SplashScreen::build()
{
    TextStyle white;
    white.color = QColor(Qt::white);
    auto *caption = new InterText(sardel::tr(QStringLiteral("loading")), white, Qt::AlignHCenter);
    caption->setObjectName(QStringLiteral("loadingCaption"));
    auto *opacity = new QGraphicsOpacityEffect(caption);
    opacity->setOpacity(m_visible ? 1.0 : 0.0);
    caption->setGraphicsEffect(opacity);
    m_captionOpacity = opacity;
    return new SplashContent(new Spinner(), caption);
}

} // namespace korvo
