#include "database/store_folder.h"

#include "utils/helpers.h"

#include <QDir>

namespace korvo {

namespace {
QString s_folder;
}

QCoro::Task<> initStoreFolder(QString folder)
{
    if (!QDir().mkpath(folder))
        printl(QStringLiteral("Cannot create the store folder ") + folder, LogType::error);
    s_folder = folder;
    co_return;
}

QString storeFolder()
{
    return s_folder;
}

} // namespace korvo
