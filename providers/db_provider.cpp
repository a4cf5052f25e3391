/*
 * Keeps the store's boxes and the in-memory lists the screens read in step: profiles in the users
 * box, saved decoded VINs and history report copies keyed by e-mail, the offline accounts under
 * one key, and a lookup counter in preferences. Most methods catch store exceptions into the
 * console log and then call notifyListeners. userEmail is the shared state that picks which saved
 * list and report copy are read or written, so it must be set first (setUserEmail, setUser, or
 * getDecodeReports with an e-mail). Profile and offline-account e-mails are compared after
 * trimming and lower-casing.
 */
#include "providers/db_provider.h"

#include "models/record_adapters.h"
#include "providers/app_provider.h"
#include "utils/helpers.h"
#include "utils/preferences.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>

namespace korvo {

namespace {

// The developer log: console lines that name where they come from.
void devLog(const QString &message, const QString &name = QStringLiteral("DBProvider"))
{
    // Every message goes out at error level, whatever it reports.
    printl(QStringLiteral("[") + name + QStringLiteral("] ") + message, LogType::error);
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

std::string sameEmail(const QString &email)
{
    return email.trimmed().toLower().toStdString();
}

bool emailsEqual(const std::string &stored, const std::string &wanted)
{
    return QString::fromStdString(stored).trimmed().toLower().toStdString() == wanted;
}

kelt::Key textKey(const QString &key)
{
    return kelt::Key(key.toStdString());
}

} // namespace

void DBProvider::setDatabase(std::shared_ptr<Database> value)
{
    database = std::move(value);
    notifyListeners();
}

void DBProvider::setUserEmail(const QString &email)
{
    if (email.isEmpty())
        return;
    userEmail = email;
    notifyListeners();
}

std::optional<User> DBProvider::getUser(const QString &email) const
{
    // A blank e-mail matches nothing, so profiles stored without an e-mail are never returned.
    if (!database || !database->users || email.trimmed().isEmpty())
        return std::nullopt;
    const std::string wanted = sameEmail(email);
    try {
        // Keys ascend, so the last match is the profile stored last.
        std::optional<User> found;
        for (const auto &[key, value] : database->users->entries()) {
            if (const User *user = value.record<User>(); user && emailsEqual(user->email, wanted))
                found = *user;
        }
        return found;
    } catch (const std::exception &error) {
        devLog(errorText(error));
        return std::nullopt;
    }
}

void DBProvider::setUser(const AppProvider &appProvider)
{
    const User &profile = appProvider.userProfile;
    // The in-memory e-mail follows the profile even when the store is not open.
    userEmail = QString::fromStdString(profile.email);
    if (!database || !database->users)
        return;
    // Holds the integer key that add gave the new profile, so the drop below can spare it.
    std::uint32_t newest = 0;
    try {
        newest = database->users->add(kelt::Value::record(profile));
    } catch (const std::exception &error) {
        devLog(errorText(error));
        return;
    }
    // The new profile replaces the earlier ones of this e-mail: each start
    // stores one, and each holds the user id.
    const std::string wanted = sameEmail(userEmail);
    dropUsers([&](const kelt::Key &key, const User &user) {
        // Example: if keys 3 and 7 hold this e-mail and add returned 9, keys 3 and 7 are dropped
        // and 9 stays.
        return emailsEqual(user.email, wanted) && !(key.isInt() && key.asInt() == newest);
    });
}

void DBProvider::dropUsers(const std::function<bool(const kelt::Key &, const User &)> &matches)
{
    try {
        std::vector<kelt::Key> dropped;
        // Keys are only collected during the walk and erased after it returns, so the box is not
        // changed while it is being walked.
        database->users->forEach([&](const kelt::Key &key, const kelt::Value &value) {
            if (const User *user = value.record<User>(); user && matches(key, *user))
                dropped.push_back(key);
        });
        // With nothing picked, neither the erase nor the compaction runs.
        if (dropped.empty())
            return;
        database->users->eraseAll(dropped);
        // Rewritten without them, so that no earlier frame keeps their bytes.
        database->users->compact();
    } catch (const std::exception &error) {
        devLog(errorText(error));
    }
}

QCoro::Task<> DBProvider::getDecodeReports(QString email)
{
    // With no e-mail given or known there is no list key; returns without notifying.
    if (userEmail.isEmpty() && email.isEmpty())
        co_return;
    // A given e-mail becomes the current one even if the read below fails.
    if (!email.isEmpty())
        userEmail = email;
    try {
        if (!database || !database->decoded)
            throw kelt::Error("The store is not open.");
        const kelt::Value *stored = database->decoded->find(textKey(userEmail));
        // Nothing stored for this e-mail: the held list stays and, since this returns inside the
        // try, no listener is notified.
        if (!stored || stored->isNone())
            co_return;
        const kelt::List *list = stored->ifList();
        if (!list)
            throw kelt::Error("The saved list of " + userEmail.toStdString() + " is no list.");
        // The list is built apart and assigned only at the end, so a throw partway leaves
        // decodeReports as it was.
        std::vector<std::shared_ptr<DecodeReport>> reports;
        reports.reserve(list->size());
        for (const kelt::Value &element : *list)
            reports.push_back(std::make_shared<DecodeReport>(element.asRecord<DecodeReport>()));
        // Entries are told apart by identity, and screens hold the entries they
        // show: an entry that was already loaded keeps its object (updated from
        // the store), so saving or deleting it after a reload still finds it.
        // Held entries by VIN and user, in held order, so a long list is matched in one pass.
        std::unordered_map<std::string, std::deque<std::shared_ptr<DecodeReport>>> held;
        // The newline keeps VIN "AB" with e-mail "C@x" apart from VIN "A" with e-mail "BC@x".
        for (const auto &entry : decodeReports)
            if (entry)
                held[entry->vin + '\n' + entry->userEmail].push_back(entry);
        // Held duplicates are used up in order: two held entries with the same VIN and e-mail are
        // kept by the first two read entries that match; a third read entry keeps its new object.
        for (auto &report : reports) {
            const auto found = held.find(report->vin + '\n' + report->userEmail);
            if (found == held.end() || found->second.empty())
                continue;
            std::shared_ptr<DecodeReport> kept = std::move(found->second.front());
            found->second.pop_front();
            *kept = std::move(*report);
            report = std::move(kept);
        }
        // Newest date first; being stable, entries with equal dates keep their stored order.
        std::stable_sort(reports.begin(), reports.end(),
                         [](const auto &a, const auto &b) { return a->date > b->date; });
        decodeReports = std::move(reports);
    } catch (const std::exception &error) {
        devLog(errorText(error));
    }
    notifyListeners();
}

QCoro::Task<> DBProvider::getHistoryReports()
{
    // Without an open store, or when the stored value cannot be read, the copy
    // already held stays: a passing failure must not show "no records".
    if (userEmail.isEmpty() || !database || !database->userReports)
        co_return;
    std::vector<Report> reports;
    try {
        // No value under this e-mail leaves reports empty, so the held copy is cleared; only an
        // unreadable value keeps it.
        if (const kelt::Value *stored = database->userReports->find(textKey(userEmail))) {
            const kelt::List *list = stored->ifList();
            if (!list)
                co_return;
            for (const kelt::Value &element : *list)
                reports.push_back(element.asRecord<Report>());
        }
    } catch (const std::exception &) {
        // Failures here are silent: nothing is logged.
        co_return;
    }
    historyReports = std::move(reports);
    notifyListeners();
}

void DBProvider::setHistoryReports(const std::vector<Report> &reports)
{
    // Without an e-mail there is no key: nothing is written and no listener is notified.
    if (userEmail.isEmpty())
        return;
    try {
        if (!database || !database->userReports)
            throw kelt::Error("The store is not open.");
        kelt::List list;
        list.reserve(reports.size());
        for (const Report &report : reports)
            list.push_back(kelt::Value::record(report));
        // Only the stored copy is replaced; historyReports itself is not changed here.
        database->userReports->put(textKey(userEmail), kelt::Value(std::move(list)));
    } catch (const std::exception &error) {
        devLog(errorText(error));
    }
    notifyListeners();
}

bool DBProvider::putDecodeReports(const QString &key)
{
    try {
        if (!database || !database->decoded)
            throw kelt::Error("The store is not open.");
        // Every saved list belongs to an e-mail; one under "" is nobody's.
        if (key.isEmpty())
            throw kelt::Error("The saved list has no e-mail to be kept under.");
        kelt::List list;
        list.reserve(decodeReports.size());
        for (const auto &report : decodeReports)
            list.push_back(kelt::Value::record(*report));
        // The whole in-memory list replaces whatever was stored under this key.
        database->decoded->put(textKey(key), kelt::Value(std::move(list)));
        return true;
    } catch (const kelt::CompactionError &error) {
        // The list was written; only the tidying after it failed.
        devLog(errorText(error));
        return true;
    } catch (const std::exception &error) {
        devLog(errorText(error));
        return false;
    }
}

QString DBProvider::savedListKey(const AppProvider &app)
{
    return app.userEmail.isEmpty() ? QString::fromStdString(app.userProfile.email) : app.userEmail;
}

bool DBProvider::addOrUpdateReport(const std::shared_ptr<DecodeReport> &report, const QString &key)
{
    if (!report)
        return false;
    // Membership is by pointer: a different object with the same VIN is appended as a separate
    // entry.
    if (std::find(decodeReports.begin(), decodeReports.end(), report) == decodeReports.end())
        decodeReports.push_back(report);
    return putDecodeReports(key);
}

void DBProvider::deleteReportByVin(const QString &vin, const QString &key)
{
    const std::string wanted = vin.toStdString();
    // Searched from the end, so of several entries with this VIN only the last one is removed;
    // with none, nothing is written.
    const auto last = std::find_if(decodeReports.rbegin(), decodeReports.rend(),
                                   [&](const auto &report) { return report->vin == wanted; });
    if (last != decodeReports.rend())
        deleteReport(key, *last);
}

void DBProvider::deleteReport(const QString &key, const std::shared_ptr<DecodeReport> &report)
{
    const auto found = std::find(decodeReports.begin(), decodeReports.end(), report);
    if (found != decodeReports.end())
        decodeReports.erase(found);
    // The list is written whether or not the entry was found.
    putDecodeReports(key);
}

DBProvider::OfflineUsers DBProvider::storedOfflineUsers() const
{
    OfflineUsers result;
    if (!database || !database->preRegisteredUsers)
        throw kelt::Error("The store is not open.");
    // Accepted shapes: nothing, a lone OfflineUser, or a list of UserData entries with at most one
    // OfflineUser among them.
    const kelt::Value *stored = database->preRegisteredUsers->find(kelt::Key(kUsersKey.toStdString()));
    if (!stored || stored->isNone())
        return result;
    // A lone waiting account reads as one with no entries.
    if (const OfflineUser *waiting = stored->record<OfflineUser>()) {
        result.waiting = *waiting;
        return result;
    }
    const kelt::List *list = stored->ifList();
    if (!list)
        throw kelt::Error("The offline accounts are stored as " + stored->kindName() + ".");
    // In a list, a later OfflineUser replaces an earlier one, none elements are skipped, and any
    // other kind throws.
    for (const kelt::Value &element : *list) {
        if (const UserData *entry = element.record<UserData>())
            result.entries.push_back(*entry);
        else if (const OfflineUser *waiting = element.record<OfflineUser>())
            result.waiting = *waiting;
        else if (!element.isNone())
            throw kelt::Error("An offline-users entry is " + element.kindName() + ".");
    }
    return result;
}

DBProvider::OfflineUsers DBProvider::storedOfflineUsersOrNone() const
{
    try {
        // Only kelt::Error is turned into an empty value; other exceptions reach the caller.
        return storedOfflineUsers();
    } catch (const kelt::Error &) {
        // A value of another shape is replaced rather than kept in the way.
        return {};
    }
}

void DBProvider::putOfflineUsers(const OfflineUsers &value)
{
    kelt::List list;
    // One extra slot for the waiting account, written last, after the entries.
    list.reserve(value.entries.size() + 1);
    for (const UserData &entry : value.entries)
        list.push_back(kelt::Value::record(entry));
    if (value.waiting)
        list.push_back(kelt::Value::record(*value.waiting));
    // Always written as a list, so a lone waiting account stored in the older shape is rewritten
    // as a list. The caller must have checked that the box is open.
    database->preRegisteredUsers->put(kelt::Key(kUsersKey.toStdString()), kelt::Value(std::move(list)));
}

bool DBProvider::saveOfflineUser(const OfflineUser &offlineUser)
{
    try {
        if (!database || !database->preRegisteredUsers)
            throw kelt::Error("The store is not open.");
        // A value of another shape starts empty, so it is overwritten; readable entries are kept
        // and only the waiting account changes.
        OfflineUsers value = storedOfflineUsersOrNone();
        value.waiting = offlineUser;
        putOfflineUsers(value);
        return true;
    } catch (const std::exception &error) {
        devLog(errorText(error), QStringLiteral("SaveOfflineUser"));
        return false;
    }
}

QCoro::Task<> DBProvider::addOrUpdateOfflineUser(QString email)
{
    UserData entry;
    // The entry carries only the e-mail; an equal entry already held is overwritten with it,
    // otherwise it is appended.
    entry.email = email.toStdString();
    const auto found = std::find(offlineUsers.begin(), offlineUsers.end(), entry);
    if (found != offlineUsers.end())
        *found = entry;
    else
        offlineUsers.push_back(entry);
    // The in-memory list changes even without a store. The stored entries are replaced by
    // offlineUsers as a whole, while the stored waiting account stays.
    if (database && database->preRegisteredUsers) {
        try {
            OfflineUsers value = storedOfflineUsersOrNone();
            value.entries = offlineUsers;
            putOfflineUsers(value);
        } catch (const std::exception &error) {
            devLog(QStringLiteral("Error occured while adding or updating ") + errorText(error),
                   QStringLiteral("AddOrUpdateOfflineUser"));
        }
    }
    // Also makes this e-mail the current one and loads its saved list.
    getDecodeReports(email);
    notifyListeners();
    co_return;
}

bool DBProvider::offlineUserExists(const QString &email) const
{
    const std::string wanted = sameEmail(email);
    // A blank e-mail never counts as existing.
    if (wanted.empty())
        return false;
    const auto matches = [&](const std::vector<UserData> &entries) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const UserData &entry) { return emailsEqual(entry.email, wanted); });
    };
    // The held list is checked first; the store is read only when that finds nothing.
    if (matches(offlineUsers))
        return true;
    try {
        const OfflineUsers stored = storedOfflineUsers();
        return matches(stored.entries) || (stored.waiting && emailsEqual(stored.waiting->email, wanted));
    } catch (const std::exception &) {
        return false;
    }
}

QCoro::Task<> DBProvider::getOfflineRegisteredUsers()
{
    try {
        OfflineUsers stored = storedOfflineUsers();
        // An empty or missing stored list does not clear the entries already held.
        if (!stored.entries.empty())
            offlineUsers = std::move(stored.entries);
    } catch (const std::exception &) {
    }
    notifyListeners();
    co_return;
}

QCoro::Task<std::optional<OfflineUser>> DBProvider::getRegisteredUser()
{
    co_await getOfflineRegisteredUsers();
    try {
        // The store is read again here, just for the waiting account.
        co_return storedOfflineUsers().waiting;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

void DBProvider::removeRegisteredUser()
{
    try {
        OfflineUsers stored = storedOfflineUsers();
        // No waiting account: nothing is written.
        if (!stored.waiting)
            return;
        stored.waiting.reset();
        putOfflineUsers(stored);
    } catch (const std::exception &error) {
        devLog(errorText(error), QStringLiteral("RemoveRegisteredUser"));
    }
}

QString DBProvider::limitKey() const
{
    return userEmail + QStringLiteral("-limit");
}

QCoro::Task<> DBProvider::getLimit()
{
    try {
        // A missing value reads as 0, and the stored value is clamped to 0..kLookupLimit: a stored
        // 14 reads as 10, and -2 as 0.
        lookupCount = int(std::clamp<qint64>(Preferences::instance().getInt(limitKey()).value_or(0), 0, kLookupLimit));
    } catch (const std::exception &) {
    }
    notifyListeners();
    co_return;
}

QCoro::Task<> DBProvider::setLimit(int count)
{
    // Not clamped here. The in-memory count is set before the write, so a failed write still keeps
    // it.
    lookupCount = count;
    try {
        Preferences::instance().setInt(limitKey(), count);
    } catch (const std::exception &error) {
        devLog(errorText(error));
    }
    notifyListeners();
    co_return;
}

void DBProvider::incrementLimit()
{
    // Stops at kLookupLimit: at 10 nothing is written and no listener is notified.
    if (lookupCount < kLookupLimit)
        setLimit(lookupCount + 1);
}

void DBProvider::signOut()
{
    // No stored profile keeps the signed-out user, nor any user id: nobody is
    // signed in here any more, and the id is the back end's credential.
    if (database && database->users) {
        const std::string wanted = sameEmail(userEmail);
        dropUsers([&](const kelt::Key &, const User &user) {
            // Profiles of this e-mail go, and so does every profile with a non-empty user id,
            // whatever its e-mail; with no e-mail known, only the latter.
            return (!wanted.empty() && emailsEqual(user.email, wanted)) || (user.uid && !user.uid->empty());
        });
    }
    // Offline accounts, the lookup count and the stored saved lists are kept; only the in-memory
    // lists and the e-mail are cleared.
    decodeReports = {};
    historyReports = {};
    userEmail.clear();
}

} // namespace korvo
