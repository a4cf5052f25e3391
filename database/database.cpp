#include "database/database.h"

#include "database/store_folder.h"
#include "models/record_adapters.h"
#include "utils/helpers.h"

#include <QStandardPaths>

namespace korvo {

namespace {

std::string boxText(const std::shared_ptr<kelt::Box> &box)
{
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
    database->m_store = std::make_unique<kelt::Store>(folder.toStdString());
    store::registerAdapters(*database->m_store);
    database->decoded = database->m_store->openBox("decoded");
    database->users = database->m_store->openBox("app_users");
    database->userReports = database->m_store->openBox("user_reports");
    database->preRegisteredUsers = database->m_store->openBox("pre_registred_users");
    database->m_auctions = database->m_store->openBox("auctions");
    co_return database;
}

std::string Database::toString() const
{
    return "Database(decoded: " + boxText(decoded) + ", users: " + boxText(users) + ")";
}

} // namespace korvo
