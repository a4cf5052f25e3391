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
#include "sardel/ui/change_notifier.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace korvo {

class AppProvider : public sardel::ChangeNotifier
{
    Q_OBJECT
public:
    using sardel::ChangeNotifier::ChangeNotifier;

    // ---- Fields, in declaration order.
    std::optional<ClassicVehicle> classicVehicle;
    bool isOnline = true;
    bool isSampleReport = false;
    bool showReports = false;
    bool loading = false;
    QString vin;
    QString language = QStringLiteral("English");
    std::optional<Vehicle> showingVehicle;
    QString selectedStateCode = QStringLiteral("AK");
    QString licensePlate;
    QString blurredImageUrl;
    QString fullImageUrl;
    bool isKm = false;
    bool incorrectVin = false;
    bool reportGenerating = false;
    QString userAgent;
    std::vector<Credit> plans;
    std::vector<Suggestion> suggestions;
    std::vector<Order> orders;
    QString selectedState;
    QString userEmail;
    QString userIP;
    QString imageSource;
    int selectedIndex = 0;
    QString firebaseUid;
    int userCredits = 0;
    int imageCount = 0;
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

    // ---- Setters that store and notify.
    void setClassicVehicle(std::optional<ClassicVehicle> vehicle);
    void setShowReports(bool value);
    void setIsSampleReport(bool value);
    void setLoading(bool value);
    void setIncorrectVin(bool value);
    void setIsKm(bool value);
    void setLanguage(const QString &language);
    void setReportGenerating(bool value);
    void setShowingVehicle(std::optional<Vehicle> vehicle);
    void setSelectedIndex(int index);
    void setUserIP(const QString &ip);
    void setImageSource(const QString &source);
    void setUserProfile(User profile);
    // The second argument is accepted for the callers that pass one; it has no effect.
    void setRegisteredUser(std::optional<OfflineUser> user, const QVariant &unused = {});

    // ---- Operations that only make the screens rebuild.
    void setConnectionStream(bool value);
    void setIsDecoding();
    void setForm();
    void setShowLoginPage();
    void setShowLoginCount();
    void setInitialPlan(const QString &planCode);

    // ---- Setters with rules of their own.
    // A 17-character VIN is upper-cased and I, O, Q become 1, 0, 9 (letters a VIN
    // never holds); shorter classic-vehicle numbers are kept as typed.
    void setVin(const QString &value = {});
    // One credit less while a report is generating, never below 0; the profile
    // is rebuilt with the new credits and the current user id.
    void setUserCredits(int value);
    // Both are mirrored in the preferences ("email", "firebase_uid").
    void setUserEmail(const QString &email);
    void setFirebaseUid(const QString &uid);
    // Throws RecordError when the map is not a readable profile; nothing changes then.
    void setUserProfileFromJson(const nlohmann::ordered_json &json);
    // "blured" (a text, empty when absent) and "image_count" (a whole number, 0 when
    // absent). Throws RecordError on another kind; nothing changes then.
    void setAuctionImages(const nlohmann::ordered_json &map);
    // Forgets the images without notifying.
    void resetAuction();
    // Forgets the vehicle on show and its images.
    void reset();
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

    // ---- Account calls

    // ---- Lookup calls
};

} // namespace korvo
