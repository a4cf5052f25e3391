#include "providers/app_provider.h"

#include "models/entry_list.h"
#include "models/record_error.h"
#include "sardel/ui/navigator.h"
#include "utils/data_and_patterns.h"
#include "utils/data_protection.h"
#include "utils/helpers.h"
#include "utils/preferences.h"
#include "utils/user_notices.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace korvo {

namespace {

QString qText(const std::string &text)
{
    return QString::fromStdString(text);
}

QString qText(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

// ---- Getters

QString AppProvider::vehicleName() const
{
    const QString blank = QStringLiteral(" ");
    if (classicVehicle) {
        const ClassicVehicle &classic = *classicVehicle;
        const std::string &last = classic.series.empty() ? classic.model : classic.series;
        return qText(classic.year) + blank + qText(classic.make) + blank + qText(last);
    }
    if (showingVehicle)
        return qText(showingVehicle->year) + blank + qText(showingVehicle->make) + blank + qText(showingVehicle->model);
    return {};
}

bool AppProvider::isLoggedIn() const
{
    return !userEmail.isEmpty() && !firebaseUid.isEmpty();
}

// ---- Setters that store and notify

void AppProvider::setShowReports(bool value)
{
    showReports = value;
    notifyListeners();
}

void AppProvider::setIncorrectVin(bool value)
{
    incorrectVin = value;
    notifyListeners();
}

void AppProvider::setIsKm(bool value)
{
    isKm = value;
    notifyListeners();
}

void AppProvider::setLanguage(const QString &value)
{
    language = value;
    notifyListeners();
}

void AppProvider::setReportGenerating(bool value)
{
    reportGenerating = value;
    notifyListeners();
}

void AppProvider::setSelectedIndex(int index)
{
    selectedIndex = index;
    notifyListeners();
}

void AppProvider::setUserIP(const QString &ip)
{
    userIP = ip;
    notifyListeners();
}

void AppProvider::setUserProfile(User profile)
{
    userProfile = std::move(profile);
    notifyListeners();
}

void AppProvider::setRegisteredUser(std::optional<OfflineUser> user)
{
    registeredUser = std::move(user);
    notifyListeners();
}

// ---- Operations that only make the screens rebuild

void AppProvider::setConnectionStream(bool)
{
    notifyListeners();
}

void AppProvider::setForm()
{
    notifyListeners();
}

void AppProvider::setShowLoginPage()
{
    notifyListeners();
}

void AppProvider::setShowLoginCount()
{
    notifyListeners();
}

// ---- Setters with rules of their own

QString AppProvider::vinOf(const QString &value)
{
    if (value.size() <= 15)
        return value;
    QString upper = value.toUpper();
    upper.replace(QLatin1Char('I'), QLatin1Char('1'));
    upper.replace(QLatin1Char('O'), QLatin1Char('0'));
    upper.replace(QLatin1Char('Q'), QLatin1Char('9'));
    return upper;
}

void AppProvider::setVin(const QString &value)
{
    vin = vinOf(value);
    notifyListeners();
}

void AppProvider::setUserCredits(int value)
{
    // The credit a running report generation spends is already gone. Compared
    // before subtracting, so the smallest int cannot overflow.
    int credits = value;
    if (reportGenerating)
        credits = value <= 1 ? 0 : value - 1;
    if (credits < 1)
        credits = 0;
    userCredits = credits;

    User profile;
    profile.name = userProfile.name;
    profile.email = userProfile.email;
    profile.accountGenerated = userProfile.accountGenerated;
    profile.address = userProfile.address;
    profile.city = userProfile.city;
    profile.state = userProfile.state;
    profile.country = userProfile.country;
    profile.phone = userProfile.phone;
    profile.credits = credits;
    profile.uid = firebaseUid.toStdString();
    setUserProfile(std::move(profile));
    notifyListeners();
}

void AppProvider::setUserEmail(const QString &email)
{
    userEmail = email;
    notifyListeners();
    Preferences::instance().setString(QStringLiteral("email"), email);
}

void AppProvider::setFirebaseUid(const QString &uid)
{
    if (uid != firebaseUid)
        ++m_session;
    firebaseUid = uid;
    // The start hands back the id it has just read: protecting it again would
    // only swap the nonce and write the preferences once more each start. An id
    // kept in the clear by an earlier build still gets its protected form.
    if (!uid.isEmpty()) {
        const std::optional<QString> kept = Preferences::instance().getString(QStringLiteral("firebase_uid"));
        if (kept && dataprotection::unprotectFromBase64(kept->toStdString()) == uid.toStdString()) {
            notifyListeners();
            return;
        }
    }
    // The user id is the credential the back end takes as "bearer": it is kept
    // only in its protected form.
    QString stored;
    if (!uid.isEmpty()) {
        try {
            stored = QString::fromStdString(dataprotection::protectUserId(uid.toStdString()));
        } catch (const dataprotection::DataProtectionError &error) {
            printl(QStringLiteral("Cannot protect the user id: ") + QString::fromUtf8(error.what()), LogType::error);
        }
    }
    if (!uid.isEmpty() && stored.isEmpty())
        Preferences::instance().remove(QStringLiteral("firebase_uid"));
    else
        Preferences::instance().setString(QStringLiteral("firebase_uid"), stored);
    notifyListeners();
}

QString AppProvider::storedFirebaseUid()
{
    const QString stored = Preferences::instance().getString(QStringLiteral("firebase_uid")).value_or(QString());
    if (const auto uid = dataprotection::unprotectUserId(stored.toStdString()))
        return QString::fromStdString(*uid);
    // Protected by a key this user no longer has (key file lost, machine id
    // changed): the text is no id, and sending it as one would count the app as
    // signed in with a credential the back end never issued.
    if (dataprotection::looksProtectedBase64(stored.toStdString())) {
        printl("The stored user id can no longer be read; signing in is needed again", LogType::warning);
        usernotices::post("protection_key_replaced");
    }
    return {};
}

void AppProvider::forgetClassicVehicle()
{
    m_shown.classicVehicle.reset();
    notifyListeners();
}

void AppProvider::resetAuction()
{
    m_shown.imageCount = 0;
    m_shown.blurredImageUrl.clear();
    fullImageUrl.clear();
}

void AppProvider::clearIncorrect()
{
    incorrectVin = false;
    m_shown.suggestions.clear();
    notifyListeners();
}

void AppProvider::setLicensePlate(const QString &value)
{
    if (value.isEmpty()) {
        licensePlate.clear();
        selectedState.clear();
        selectedStateCode.clear();
        return;
    }
    QString plate = value;
    plate.remove(QLatin1Char('-'));
    plate.remove(QLatin1Char('*'));
    plate.remove(QLatin1Char('"'));
    plate.remove(QLatin1Char(' '));
    licensePlate = plate.trimmed();
    notifyListeners();
}

void AppProvider::setSelectedState(const QString &stateName)
{
    selectedState = stateName;
    selectedStateCode = getCode(stateName.toLower());
    notifyListeners();
}

QString AppProvider::getCode(const QString &stateName) const
{
    for (const auto &state : usaStates()) {
        const auto name = state.find("name");
        const auto code = state.find("abbreviation");
        if (name == state.end() || code == state.end() || !name->is_string() || !code->is_string())
            continue;
        if (qText(name->get_ref<const std::string &>()).compare(stateName, Qt::CaseInsensitive) == 0)
            return qText(code->get_ref<const std::string &>());
    }
    return {};
}

void AppProvider::setUserAgent(const QString &value)
{
    printl(QStringLiteral("ua ") + value);
    QString cleaned = value;
    cleaned.remove(QChar(0x2019));
    userAgent = cleaned;
    notifyListeners();
}

void AppProvider::setPlans(const nlohmann::ordered_json &map)
{
    record::requireObject(map, "plans");
    // getPlans asks again only while the list is empty: a list half filled by
    // a bad answer would stay half filled for the whole run.
    std::vector<Credit> read;
    for (Credit &plan : record::readEntries(map, "The plans", [](const nlohmann::ordered_json &value) { return Credit::fromJson(value); }))
        if (plan.credits != -1)
            read.push_back(std::move(plan));
    plans.insert(plans.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    notifyListeners();
}

void AppProvider::signOut()
{
    ++m_session;
    // A report generation of the session that ends now is nobody's: its credit
    // must not be taken off the next user's count.
    reportGenerating = false;
    setFirebaseUid({});
    setUserEmail({});
    setUserCredits(0);
    setVin({});
    setRegisteredUser(std::nullopt);
    orders.clear();
    userReports.clear();

    const std::string empty;
    User profile;
    profile.name = empty;
    profile.email = empty;
    profile.accountGenerated = empty;
    profile.address = empty;
    profile.city = empty;
    profile.state = empty;
    profile.country = empty;
    profile.phone = empty;
    profile.credits = 0;
    setUserProfile(std::move(profile));
}

// ---- Sessions and lookups

sardel::Binding AppProvider::bindSession() const
{
    return sardel::bindWhile([app = QPointer<const AppProvider>(this), session = m_session] {
        return app && app->isSession(session);
    });
}

Lookup AppProvider::beginLookup()
{
    m_lookupScreen.clear();
    m_lookupHasScreen = false;
    m_lookupOrigin.clear();
    m_lookupHasOrigin = false;
    ++m_lookup;
    // The flag said the lookup before was running: it has ended now.
    if (m_shown.loading) {
        m_shown.loading = false;
        notifyListeners();
    }
    return Lookup(this, m_lookup);
}

Lookup AppProvider::beginLookup(const QWidget *from)
{
    // A lookup that outlived the screen it was begun from would show its answer
    // wherever the user has gone since; one begun from nowhere could never end.
    if (!sardel::Navigator::holding(from))
        throw std::logic_error("a lookup begun from a screen that is on no stack");
    Lookup lookup = beginLookup();
    m_lookupOrigin = from;
    m_lookupHasOrigin = true;
    return lookup;
}

bool AppProvider::isLookup(quint64 lookup) const
{
    if (lookup != m_lookup)
        return false;
    // Its searching screen closed (the user went back): nobody waits for it.
    if (m_lookupHasScreen && !(m_lookupScreen && sardel::Navigator::holding(m_lookupScreen)))
        return false;
    // The screen it was begun from has gone: nobody will see its answer.
    return !m_lookupHasOrigin || (m_lookupOrigin && sardel::Navigator::holding(m_lookupOrigin));
}

void AppProvider::attachLookupScreen(QWidget *screen)
{
    m_lookupScreen = screen;
    m_lookupHasScreen = screen != nullptr;
}

} // namespace korvo

namespace korvo {

// ---- Lookup

Lookup::Lookup(AppProvider *app, quint64 id)
    : m_app(app)
    , m_id(id)
{
}

AppProvider *Lookup::current() const
{
    return m_app && m_app->isLookup(m_id) ? m_app.data() : nullptr;
}

bool Lookup::isCurrent() const
{
    return current() != nullptr;
}

sardel::Binding Lookup::binding() const
{
    return sardel::bindWhile([lookup = *this] { return lookup.isCurrent(); });
}

void Lookup::showVehicle(std::optional<Vehicle> vehicle) const
{
    if (AppProvider *app = current()) {
        app->m_shown.showingVehicle = std::move(vehicle);
        app->notifyListeners();
    }
}

void Lookup::showClassicVehicle(std::optional<ClassicVehicle> vehicle) const
{
    if (AppProvider *app = current()) {
        app->m_shown.classicVehicle = std::move(vehicle);
        app->notifyListeners();
    }
}

void Lookup::forgetVehicle() const
{
    if (AppProvider *app = current()) {
        app->m_shown.showingVehicle.reset();
        app->m_shown.blurredImageUrl.clear();
        app->fullImageUrl.clear();
        app->notifyListeners();
    }
}

void Lookup::setLoading(bool value) const
{
    if (AppProvider *app = current()) {
        app->m_shown.loading = value;
        app->notifyListeners();
    }
}

void Lookup::setIsSampleReport(bool value) const
{
    if (AppProvider *app = current()) {
        app->m_shown.isSampleReport = value;
        app->notifyListeners();
    }
}

void Lookup::setAuctionImages(const nlohmann::ordered_json &map) const
{
    AppProvider *app = current();
    if (!app)
        return;
    static constexpr std::string_view kName = "auction images";
    // Both values are read before either is kept, so an unreadable map changes nothing.
    const QString blurred = qText(record::textOr(map, "blured", kName, {}));
    int count = 0;
    if (const record::Json *value = record::find(map, "image_count")) {
        const bool fits = value->is_number_unsigned()
                              ? value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                              : value->is_number_integer() && value->get<std::int64_t>() >= std::numeric_limits<int>::min()
                                    && value->get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits)
            record::fail(kName, "\"image_count\" is not a whole number");
        count = value->get<int>();
    }
    app->m_shown.blurredImageUrl = blurred;
    app->m_shown.imageCount = count;
    app->notifyListeners();
}

void Lookup::setImageSource(const QString &source) const
{
    if (AppProvider *app = current()) {
        app->m_shown.imageSource = source;
        app->notifyListeners();
    }
}

void Lookup::setLicensePlate(const QString &plate) const
{
    if (AppProvider *app = current())
        app->setLicensePlate(plate);
}

void Lookup::setSuggestions(std::vector<Suggestion> suggestions, bool unavailable) const
{
    if (AppProvider *app = current()) {
        app->m_shown.suggestions = std::move(suggestions);
        app->m_shown.suggestionsUnavailable = unavailable;
        app->notifyListeners();
    }
}

} // namespace korvo
