/*
 * Answers whether a VIN already has a history report or a saved decoded entry by scanning report
 * lists held by AppProvider or DBProvider with std::any_of.
 */
#include "providers/data_validator.h"

#include "providers/app_provider.h"
#include "providers/db_provider.h"

#include <algorithm>

namespace korvo {

QCoro::Task<bool> DataValidator::checkReportExistsLive(AppProvider &appProvider)
{
    // The fetch is awaited first, so the scan sees the list as the back end now gives it rather
    // than an older copy.
    co_await appProvider.getUserReports();
    const std::string vin = appProvider.vin.toStdString();
    const auto &reports = appProvider.userReports;
    co_return std::any_of(reports.begin(), reports.end(), [&](const Report &report) { return report.vin == vin; });
}

QCoro::Task<bool> DataValidator::checkReportExistsOffline(const DBProvider &dbProvider, QString vin)
{
    const std::string wanted = vin.toStdString();
    const auto &reports = dbProvider.historyReports;
    co_return std::any_of(reports.begin(), reports.end(), [&](const Report &report) { return report.vin == wanted; });
}

bool DataValidator::checkDecodeReportExists(const DBProvider &dbProvider, const QString &vin)
{
    const std::string wanted = vin.toStdString();
    const std::string email = dbProvider.userEmail.toStdString();
    const auto &reports = dbProvider.decodeReports;
    return std::any_of(reports.begin(), reports.end(), [&](const auto &report) {
        // Both fields must equal exactly: unlike DBProvider's profile lookups, no trimming or case
        // folding is applied to the VIN or the e-mail.
        return report->vin == wanted && report->userEmail == email;
    });
}

} // namespace korvo
