#pragma once
// The store opened once at start-up: its folder, the adapters and the boxes.

#include "kelt/kelt.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <string>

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
    // Throws kelt::Error (LockedError when another process has a box open,
    // FormatError for a file that has no meaning) when a box cannot be opened.
    static QCoro::Task<std::shared_ptr<Database>> bootstrap(QString folder = {});

    // "Database(decoded: …, users: …)".
    std::string toString() const;

    ~Database();

private:
    std::unique_ptr<kelt::Store> m_store;
    std::shared_ptr<kelt::Box> m_auctions; // opened and never used
};

// The folder the store lives in: the user's documents folder.
QString defaultStoreFolder();

} // namespace korvo
