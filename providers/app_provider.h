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

#include <QString>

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

    // ---- Setters that store and notify.
    void setLanguage(const QString &language);
};

} // namespace korvo
