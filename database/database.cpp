/*
 * Opens the store once at start-up: bootstrap prepares the folder, sends the store library's log
 * lines to the console, builds the store and opens each box through open(). open() never throws. A
 * box that fails to open is left null, and a damaged one opens cut back at the damage; either case
 * raises both unreadable flags.
 */
#include "database/database.h"

#include "database/store_folder.h"
#include "models/record_adapters.h"
#include "utils/helpers.h"

#include <QStandardPaths>

namespace korvo {

namespace {

std::string boxText(const std::shared_ptr<kelt::Box> &box)
{
    // A null box, left by a failed open, prints as null rather than being dereferenced.
    return box ? "Box(" + box->name() + ")" : std::string("null");
}

} // namespace

QString defaultStoreFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

Database::~Database() = default;

QCoro::Task<std::shared_ptr<Database>> Database::bootstrap(QString folder)
{
    if (folder.isEmpty())
        folder = defaultStoreFolder();
    co_await initStoreFolder(folder);
    kelt::setLogHandler([](std::string_view line) {
        printl(QString::fromUtf8(line.data(), qsizetype(line.size())));
    });

    auto database = std::make_shared<Database>();
    // The store must exist before any open() call, since open() calls it for every box.
    database->m_store = std::make_unique<kelt::Store>(folder.toStdString());
    // What cannot be read is kept beside the box rather than lost at the cut.
    database->m_store->setKeepDamagedCopies(true);
    store::registerAdapters(*database->m_store);
    database->decoded = database->open("decoded");
    database->users = database->open("app_users");
    database->userReports = database->open("user_reports");
    database->preRegisteredUsers = database->open("pre_registred_users");
    database->m_auctions = database->open("auctions");
    co_return database;
}

std::shared_ptr<kelt::Box> Database::open(const char *name)
{
    // One box that cannot be read must not hide the others.
    try {
        std::shared_ptr<kelt::Box> box = m_store->openBox(name);
        if (!box->damagedCopy().empty()) {
            // Both flags rise together: one stays set for somethingUnreadable(), and the other is
            // cleared by the first takeUnreadableNotice().
            m_unreadable = m_unreadableUntold = true;
            printl(QStringLiteral("Part of the box \"") + QString::fromUtf8(name)
                       + QStringLiteral("\" could not be read; the whole file was kept as ")
                       + QString::fromStdString(box->damagedCopy().string()),
                   LogType::error);
        }
        return box;
    } catch (const std::exception &error) {
        m_unreadable = m_unreadableUntold = true;
        printl(QStringLiteral("Cannot open the box \"") + QString::fromUtf8(name) + QStringLiteral("\": ")
                   + QString::fromUtf8(error.what()),
               LogType::error);
        // The box's member is then null, so callers must check it before use.
        return nullptr;
    }
}

std::string Database::toString() const
{
    return "Database(decoded: " + boxText(decoded) + ", users: " + boxText(users) + ")";
}

} // namespace korvo
