#pragma once
// The store opened once at start-up: its folder, the adapters and the boxes.

#include "kelt/kelt.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <string>
#include <utility>

namespace korvo {

class Database
{
public:
    std::shared_ptr<kelt::Box> decoded;            // "decoded": e-mail -> list of DecodeReport
    std::shared_ptr<kelt::Box> users;              // "app_users": integer key -> User
    std::shared_ptr<kelt::Box> userReports;        // "user_reports": e-mail -> list of Report
    std::shared_ptr<kelt::Box> preRegisteredUsers; // "pre_registred_users": "users" -> offline accounts

    // Opens the store in `folder` (the user's documents folder when empty),
    // registers the record adapters and opens the boxes one after another.
    // A box that cannot be opened (its file is no file, another process has it
    // open, the folder cannot be made) stays null and the others open; a box
    // file damaged part-way is copied aside and opens with what comes before
    // the damage. Each such failure goes to the console.
    static QCoro::Task<std::shared_ptr<Database>> bootstrap(QString folder = {});

    // "Database(decoded: …, users: …)".
    std::string toString() const;

    // Whether some stored data could not be read at the opening: a box that
    // stayed closed, or one cut back at damage.
    bool somethingUnreadable() const { return m_unreadable; }
    // The same, true only at the first call: the user is told once.
    bool takeUnreadableNotice() { return std::exchange(m_unreadableUntold, false); }

    ~Database();

private:
    std::unique_ptr<kelt::Store> m_store;
    std::shared_ptr<kelt::Box> m_auctions; // opened and never used
    bool m_unreadable = false;
    bool m_unreadableUntold = false;

    std::shared_ptr<kelt::Box> open(const char *name);
};

// The folder the store lives in: the user's documents folder.
QString defaultStoreFolder();

} // namespace korvo
