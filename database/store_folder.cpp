/*
 * Creates the store folder, logging a failure instead of throwing, and remembers it for
 * storeFolder(), which returns empty until initStoreFolder runs.
 */
#include "database/store_folder.h"

#include "kelt/box.h"
#include "utils/helpers.h"

namespace korvo {

namespace {
QString s_folder;
}

QCoro::Task<> initStoreFolder(QString folder)
{
    try {
        kelt::createPrivateFolder(folder.toStdString());
    } catch (const kelt::Error &error) {
        printl(QString::fromUtf8(error.what()), LogType::error);
    }
    s_folder = folder;
    co_return;
}

QString storeFolder()
{
    return s_folder;
}

} // namespace korvo
