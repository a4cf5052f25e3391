#pragma once
// The folder the store's box files live in (the user's documents folder).

#include <QCoroTask>
#include <QString>

namespace korvo {

QCoro::Task<> initStoreFolder(QString folder);
QString storeFolder();

} // namespace korvo
