#pragma once
// Whether this user already has a history report or a saved entry for a VIN.

#include <QCoroTask>
#include <QString>

namespace korvo {

class AppProvider;
class DBProvider;

class DataValidator
{
public:
    // Fetches the back end's report list first, then looks for AppProvider.vin in it.
    static QCoro::Task<bool> checkReportExistsLive(AppProvider &appProvider);
    // Looks in the stored copy of the report list.
    static QCoro::Task<bool> checkReportExistsOffline(const DBProvider &dbProvider, QString vin);
    // A saved decoded VIN of the current user (entries saved under another
    // e-mail do not count).
    static bool checkDecodeReportExists(const DBProvider &dbProvider, const QString &vin);
};

} // namespace korvo
