#pragma once
// The local store as the screens see it: the open boxes, the current user's
// saved decoded VINs and report copy, the offline accounts and the counter of
// free upcoming-services lookups.
//
// Store writes are started and not waited for: the in-memory lists are current
// at once and the box files follow in call order. A failed write goes to the
// console log; the in-memory state keeps the change.
//
// The value under "users" of "pre_registred_users" holds both the offline-users
// entries (UserData) and the account waiting to be registered (OfflineUser): a
// list of the entries followed by the waiting account, when there is one. A
// value that is a list of entries only, or a single waiting account, is read as
// well.

#include "database/database.h"
#include "models/decode_report.h"
#include "models/offline_user.h"
#include "models/report.h"
#include "models/user.h"
#include "models/user_data.h"
#include "sardel/ui/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvo {

class AppProvider;

class DBProvider : public sardel::ChangeNotifier
{
    Q_OBJECT
public:
    using sardel::ChangeNotifier::ChangeNotifier;

    // The free upcoming-services lookups a user has.
    static constexpr int kLookupLimit = 10;
    static inline const QString kUsersKey = QStringLiteral("users");

    std::shared_ptr<Database> database;
    // Saved entries are told apart by identity: the same object is the same entry.
    // Reading the list again keeps the objects of entries already held (same VIN
    // and e-mail), updated from the store.
    std::vector<std::shared_ptr<DecodeReport>> decodeReports;
    std::vector<Report> historyReports;
    std::vector<UserData> offlineUsers;
    QString userEmail;
    int lookupCount = 0;

    void setDatabase(std::shared_ptr<Database> database);
    void setUserEmail(const QString &email);

    // The newest profile stored for this e-mail (compared ignoring case and
    // surrounding blanks), or none.
    std::optional<User> getUser(const QString &email) const;
    // Stores the profile (its user id protected), replacing the ones stored
    // earlier for the same e-mail.
    void setUser(const AppProvider &appProvider);

    QCoro::Task<> getDecodeReports(QString email = {});
    QCoro::Task<> getHistoryReports();
    void setHistoryReports(const std::vector<Report> &reports);

    // The key the signed-in user's saved list is kept under: the signed-in
    // e-mail, or the profile's while that is not known.
    static QString savedListKey(const AppProvider &app);
    // Whether the store wrote the list (never under an empty key).
    bool addOrUpdateReport(const std::shared_ptr<DecodeReport> &report, const QString &key);
    void deleteReportByVin(const QString &vin, const QString &key);
    void deleteReport(const QString &key, const std::shared_ptr<DecodeReport> &report);

    // Whether the account is now the waiting one in the store; false (and a
    // console line) when it could not be written, its password unprotectable among others.
    bool saveOfflineUser(const OfflineUser &offlineUser);
    QCoro::Task<> addOrUpdateOfflineUser(QString email);
    // Whether an account for this e-mail waits: an offline-users entry or the
    // waiting account has it (ignoring case and surrounding blanks).
    bool offlineUserExists(const QString &email) const;
    QCoro::Task<> getOfflineRegisteredUsers();
    QCoro::Task<std::optional<OfflineUser>> getRegisteredUser();
    // Drops the waiting account from the store (once the back end has it),
    // keeping the offline-users entries.
    void removeRegisteredUser();

    QCoro::Task<> getLimit();
    QCoro::Task<> setLimit(int count);
    void incrementLimit();

    // Also removes from the store the signed-out user's profiles and every
    // profile that holds a user id.
    void signOut();

private:
    struct OfflineUsers
    {
        std::vector<UserData> entries;
        std::optional<OfflineUser> waiting;
    };
    // What is stored under "users"; throws kelt::Error for a value of another shape.
    OfflineUsers storedOfflineUsers() const;
    // The same, with nothing for a value of another shape (the store must be open).
    OfflineUsers storedOfflineUsersOrNone() const;
    void putOfflineUsers(const OfflineUsers &value);
    bool putDecodeReports(const QString &key);
    QString limitKey() const;
    // Removes the stored profiles that `matches` picks (the store must be open).
    void dropUsers(const std::function<bool(const kelt::Key &, const User &)> &matches);
};

} // namespace korvo
