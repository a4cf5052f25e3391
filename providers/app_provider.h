#pragma once
// The application state: the signed-in user, the VIN and vehicle under work,
// the lists fetched from the back end, the frame's page index and the flags
// the screens read. Screens read the fields directly and change them only
// through the operations below, which notify the listening screens.
//
// It is also the back-end client: the account calls and the connectivity
// switch live in app_provider_account.cpp, the lookup calls in
// app_provider_lookup.cpp.

#include "models/classic_vehicle.h"
#include "models/credit.h"
#include "models/glowmoth_report.h"
#include "models/offline_user.h"
#include "models/order.h"
#include "models/report.h"
#include "models/suggestion.h"
#include "models/user.h"
#include "models/vehicle.h"
#include "providers/app_results.h"
#include "providers/lookup.h"
#include "sardel/ui/change_notifier.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/step.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace korvo {

class AppProvider : public sardel::ChangeNotifier
{
    Q_OBJECT
public:
    using sardel::ChangeNotifier::ChangeNotifier;

private:
    // What the current lookup shows: written only through its Lookup (see
    // providers/lookup.h), read through the public names below.
    struct Shown
    {
        std::optional<ClassicVehicle> classicVehicle;
        bool isSampleReport = false;
        bool loading = false;
        std::optional<Vehicle> showingVehicle;
        QString blurredImageUrl;
        std::vector<Suggestion> suggestions;
        bool suggestionsUnavailable = false;
        QString imageSource;
        int imageCount = 0;
    };
    Shown m_shown;

public:
    // ---- Fields, in declaration order. Those of the lookup are read-only here.
    const std::optional<ClassicVehicle> &classicVehicle = m_shown.classicVehicle;
    bool isOnline = true;
    const bool &isSampleReport = m_shown.isSampleReport;
    bool showReports = false;
    const bool &loading = m_shown.loading;
    QString vin;
    QString language = QStringLiteral("English");
    const std::optional<Vehicle> &showingVehicle = m_shown.showingVehicle;
    QString selectedStateCode = QStringLiteral("AK");
    // The plate form's text, and the plate the plate lookup searches.
    QString licensePlate;
    const QString &blurredImageUrl = m_shown.blurredImageUrl;
    // Nothing sets it to another text; read when a decoded VIN is saved.
    QString fullImageUrl;
    bool isKm = false;
    bool incorrectVin = false;
    bool reportGenerating = false;
    QString userAgent;
    std::vector<Credit> plans;
    const std::vector<Suggestion> &suggestions = m_shown.suggestions;
    // The last suggestion lookup got no readable list (not: a list without suggestions).
    const bool &suggestionsUnavailable = m_shown.suggestionsUnavailable;
    std::vector<Order> orders;
    QString selectedState;
    QString userEmail;
    QString userIP;
    const QString &imageSource = m_shown.imageSource;
    int selectedIndex = 0;
    QString firebaseUid;
    int userCredits = 0;
    const int &imageCount = m_shown.imageCount;
    User userProfile;
    std::optional<GlowmothReport> glowmothReport;
    std::vector<Report> userReports;
    std::optional<OfflineUser> registeredUser;

    // ---- Getters.
    // "year make series" of the classic vehicle (its model when the series is
    // empty), else "year make model" of the vehicle on show, else empty.
    QString vehicleName() const;
    // The VIN under work is the public field `vin`.
    bool isLoggedIn() const;

    // ---- Setters that store and notify. What a lookup shows is set through
    // its Lookup.
    void setShowReports(bool value);
    void setIncorrectVin(bool value);
    void setIsKm(bool value);
    void setLanguage(const QString &language);
    void setReportGenerating(bool value);
    void setSelectedIndex(int index);
    void setUserIP(const QString &ip);
    void setUserProfile(User profile);
    void setRegisteredUser(std::optional<OfflineUser> user);

    // ---- Operations that only make the screens rebuild.
    void setConnectionStream(bool value);
    void setForm();
    void setShowLoginPage();
    void setShowLoginCount();

    // ---- Setters with rules of their own.
    // A VIN longer than 15 characters is upper-cased and I, O, Q become 1, 0, 9 (letters a VIN
    // never holds); shorter classic-vehicle numbers are kept as typed.
    void setVin(const QString &value = {});
    // The VIN setVin keeps for `value`.
    static QString vinOf(const QString &value);
    // One credit less while a report is generating, never below 0; the profile
    // is rebuilt with the new credits and the current user id.
    void setUserCredits(int value);
    // Both are mirrored in the preferences ("email", "firebase_uid"); the user
    // id, which the back end takes as a credential, only in protected form.
    void setUserEmail(const QString &email);
    void setFirebaseUid(const QString &uid);
    // The user id kept in the preference "firebase_uid", in the clear; empty when none.
    static QString storedFirebaseUid();
    // Forgets the images without notifying. Forgetting shows nothing new, so a
    // screen's opening may do it outside a lookup.
    void resetAuction();
    // Clears the incorrect-VIN flag and forgets the suggestions.
    void clearIncorrect();
    // Drops "-", "*", '"' and blanks. An empty text forgets the plate and its
    // state without notifying.
    void setLicensePlate(const QString &value = {});
    void setSelectedState(const QString &stateName);
    // The two-letter code of a US state name in any case; empty when unknown.
    QString getCode(const QString &stateName) const;
    // Prints the text and stores it without U+2019, which a header cannot carry.
    void setUserAgent(const QString &value);
    // Appends every plan of the map except those with credit count -1. All plans
    // are read before any is kept, so a RecordError leaves the list as it was.
    void setPlans(const nlohmann::ordered_json &plans);

    void signOut();

    // ---- Whom and what an answer is for
    // Answers come late, and users go back, retype and sign out meanwhile. A
    // flow therefore binds its steps to what it was started for, and an answer
    // that comes after that has ended changes nothing.
    //
    // A session lasts from one sign-in to the sign-out (or to another user's
    // sign-in, or the account's deletion). Requests made for the signed-in user
    // carry the session they were made in.
    quint64 session() const { return m_session; }
    bool isSession(quint64 session) const { return session == m_session; }
    // A step bound to the session that is current now.
    sardel::Binding bindSession() const;
    //
    // A lookup (providers/lookup.h) is the current one until the next begins, or
    // until the searching screen shown for it leaves the stack. One begun from a
    // screen also ends when that screen leaves its stack; the screen must stand
    // on one (std::logic_error otherwise).
    // Every action that puts a vehicle on show (or takes it off) begins one,
    // also when nothing is waited for: a lookup still running then ends.
    Lookup beginLookup();
    Lookup beginLookup(const QWidget *from);
    // The lookup that is current now, for what is made for it right after it
    // begins (its searching screen); a handle keeps naming that one lookup.
    Lookup currentLookup() { return Lookup(this, m_lookup); }
    // The searching screen opened for the current lookup (made right after the
    // lookup starts); the lookup's screen changes go to it alone.
    void attachLookupScreen(QWidget *screen);
    QWidget *lookupScreen() const { return m_lookupScreen; }

    // ---- Account calls
    // The calls made for the signed-in user (the account summary, the profile,
    // the collection post, the deletion, the report and order lists, the ticket)
    // belong to the session they are made in: an answer that comes after it has
    // ended changes nothing, and awaiting the call then throws sardel::Abandoned.
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;
    // {"bearer": firebaseUid, "User-Agent": userAgent}.
    Headers getHeadersBearer() const;
    // {"User-Agent": userAgent}.
    Headers getSimpleHeaders() const;
    // The back end's access key, deciphered anew for every request, and the User-Agent.
    // Throws when the key cannot be deciphered.
    Headers getKeyHeaders() const;
    // The middleware's access key (deciphered once for the run) and the User-Agent.
    Headers getMiddlewareKeyHeaders() const;

    // The account summary: profile and credits. False offline (unless forced),
    // without a user id, on a refusal or when the connection fails.
    sardel::Step<bool> getSearchPage(bool force = false);
    // Signs in the user the back end has just let in: the e-mail and user id are
    // kept, with the account summary, only once the summary has been read; true
    // then. When it is refused or unreadable nothing is kept and whoever was
    // signed in stays so: false.
    sardel::Step<bool> completeSignIn(QString email, QString uid);
    // Registers the account created offline. None while offline with no account
    // waiting. Without a password the deployment's default registration password is sent.
    // Only the tests and the fuzz targets call it; the app goes through registerAccount.
    QCoro::Task<std::optional<OkMessage>> registerUser(QString email, std::optional<QString> password = {});
    // registerUser's outcome, telling a refusal (the back end answered that the
    // account cannot be made) from a registration that did not get through.
    struct Registration
    {
        std::optional<OkMessage> result;
        bool refused = false;
        // The session the registered account was signed in to.
        quint64 session = 0;
    };
    QCoro::Task<Registration> registerAccount(QString email, std::optional<QString> password = {});
    // The waiting account the back end refused: dropped from memory and the
    // store, and the user told once, with the refusal's reason.
    void refuseWaitingAccount(const QString &reason);
    // Without a phone the profile's phone is sent. A refusal changes nothing.
    sardel::Step<> postUserDetailsToDB(std::optional<QString> phone = {});
    // A refusal shows the error snackbar. True once the back end took the update.
    sardel::Step<bool> updateUserProfile(QString first, QString last, QString phone);
    sardel::Step<bool> deleteUserAccount();
    // Replaces `userReports`; false offline (list unchanged) or on a refusal (list emptied).
    sardel::Step<bool> getUserReports();
    // Replaces `orders`; false offline, none otherwise. A refusal, an answer
    // without the list or one whose entries are all unreadable is thrown.
    sardel::Step<std::optional<bool>> getUserOrders();
    // Fills `plans` once per run. A call while the plans are on their way sends
    // nothing and ends with the request already out.
    QCoro::Task<> getPlans();
    // The decoded answer, or {"status": "error", "msg": the answer's text}; none
    // without a user id or when the connection fails.
    QCoro::Task<std::optional<nlohmann::ordered_json>> createLog(QString message);
    // As createLog, but sent also without a user id.
    QCoro::Task<std::optional<nlohmann::ordered_json>> createCrashLog(QString message);
    QCoro::Task<bool> getLiveChatConfig();
    // Opens the live-chat page in the browser without waiting; nothing while offline.
    QCoro::Task<> startLiveChat();
    // Filed under `email`, or the signed-in e-mail when none is given. False
    // without an e-mail (nothing sent) or on a refusal; none when the connection fails.
    sardel::Step<std::optional<bool>> openFreshdeskTicket(QString description, QString phone, QString subject,
                                                          std::optional<QString> email = {});

    // The connectivity switch. Back online, it registers an account waiting since an
    // offline sign-up (signing out to the sign-in page when that fails) or shows the
    // back-online snackbar; then it stores the state and notifies.
    QCoro::Task<> setIsOnline(bool online);
    // The snackbar shown while an account created offline is registered; it stays until closed.
    static sardel::SnackbarOptions syncSnackbarOptions();

Q_SIGNALS:
    // The plans request has ended, with plans or without.
    void plansSettled();

private:
    struct AccountSummary
    {
        std::optional<User> profile; // none when the answer holds no profile
        int credits = 0;
    };
    // The account summary for the user of `headers`: none for a refusal; throws
    // when the answer cannot be read or the connection fails.
    static QCoro::Task<std::optional<AccountSummary>> readAccountSummary(Headers headers);
    // After a classic report: the classic vehicle is nobody's to show any more.
    void forgetClassicVehicle();
    void keepAccountSummary(const AccountSummary &summary);
    QCoro::Task<> fetchPlans();
    bool m_plansLoading = false;

    friend class Lookup;
    bool isLookup(quint64 lookup) const;

    quint64 m_session = 0;
    quint64 m_lookup = 0;
    QPointer<QWidget> m_lookupScreen;
    bool m_lookupHasScreen = false;
    QPointer<const QWidget> m_lookupOrigin;
    bool m_lookupHasOrigin = false;
    // Counts connectivity events, so a registration that finishes late does not
    // overwrite the state a later event stored.
    int m_connectivityEvents = 0;
    // Set while a registration sends the waiting account's phone: the back end has
    // just answered, so those calls go out although the app may still count as offline.
    bool m_registeringAccount = false;

public:
    // ---- Lookup calls
    // The middleware's check, then the public vehicle database's when that one says no:
    // checkVin as the lookups run it, for the tests and the fuzz targets.
    QCoro::Task<bool> validateVIN(QString vin);
    // Each check alone. Only the tests and a benchmark call these; the lookups
    // run the checks through checkVin.
    QCoro::Task<bool> decipherValidate(QString vin);
    QCoro::Task<bool> validateVpic(QString vin);
    // The public vehicle database's decode ("data"), or {"status": "error"}.
    QCoro::Task<nlohmann::ordered_json> rawVinDecode(QString vin);
    // The middleware's decode as the flat decode map, or {"status": "error", ...}.
    QCoro::Task<nlohmann::ordered_json> getUserDecodeReport(QString vin);
    // The lookup calls below belong to a lookup: the one they are given, or the
    // one they begin (searchCar, decodePlate, getSampleReport, getClassicDecode
    // and upcomingServices). Once it is no longer current they end where they
    // are and change nothing (awaiting one then throws sardel::Abandoned).
    sardel::Step<bool> getSaleHistory(Lookup lookup, QString vin);
    sardel::Step<> getAuctionDecode(Lookup lookup, QString vin);
    // The plate lookup; its outcome reaches the screens through the fields and a toast.
    sardel::Step<> decodePlate(QString plate);
    sardel::Step<> getSampleReport();
    QCoro::Task<QStringList> getClassicYears();
    QCoro::Task<QStringList> getClassicMakes(QString year);
    QCoro::Task<QStringList> getClassicSeries(QString year, QString make);
    // The model maps as the back end lists them (a JSON list).
    QCoro::Task<nlohmann::ordered_json> getClassicModels(QString year, QString make, QString series);
    // Begun from `from` when given: the lookup then ends when that screen goes.
    sardel::Step<bool> getClassicDecode(const QWidget *from = nullptr);
    QCoro::Task<nlohmann::ordered_json> submitManualClassicReport(QString make, QString model, QString vin, QString year);
    // Fills `suggestions` for `vin`, through `lookup` (the incorrect-VIN
    // screen's own); none while offline.
    sardel::Step<std::optional<bool>> getSagecore(Lookup lookup, QString vin);
    // Both belong to the session they are started in.
    sardel::Step<OkStatusMessage> generateReport();
    sardel::Step<OkStatusMessage> generateClassicReport();
    // Begun from `from` when given: the lookup then ends when that screen goes.
    sardel::Step<OkMessage> upcomingServices(int mileage, QString vin, const QWidget *from = nullptr);
    // The VIN search the home page starts without waiting.
    sardel::Step<> searchCar(QString text);
    // The vehicle of a VIN through the middleware; none on any failure. A VIN the
    // checks refuse opens the incorrect-VIN screen in place of the lookup's
    // searching screen; that screen's own lookup ends this one.
    sardel::Step<std::optional<Vehicle>> decodeVIN(Lookup lookup, QString text);
};

} // namespace korvo
