#include "app/start_notices.h"

#include "config/deployment.h"
#include "database/database.h"
#include "providers/db_provider.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/data_protection.h"
#include "utils/helpers.h"
#include "utils/user_notices.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <string>

namespace korvo {

namespace {

void tell(const std::string &key, const QMap<QString, QString> &parameters = {})
{
    const QString text = sardel::Translations::instance().tr(QString::fromStdString(key), parameters);
    printl(QStringLiteral("Told the user: ") + text, LogType::warning);
    sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
    if (!snackbars)
        return;
    sardel::SnackbarOptions options;
    options.message = text;
    // Longer than a passing notice: it explains why something is missing.
    options.durationMs = 8000;
    snackbars->show(options);
}

// Without its deployment file the program reaches none of its services, and a
// user who started it from the menu sees no console.
const char *deploymentProblemKey(DeploymentProblem::Kind kind)
{
    switch (kind) {
    case DeploymentProblem::Refused:
        return "deployment_file_refused";
    case DeploymentProblem::Unreadable:
        return "deployment_file_unreadable";
    case DeploymentProblem::Invalid:
        break;
    }
    return "deployment_file_invalid";
}

void tellPosted()
{
    for (const std::string &key : usernotices::take())
        tell(key);
}

} // namespace

void showStartNotices()
{
    if (const auto problem = DeploymentSettings::takeProblem()) {
        // A path reads left to right in a right-to-left sentence too.
        const QString path = QChar(0x2066) + QString::fromStdString(problem->path) + QChar(0x2069);
        tell(deploymentProblemKey(problem->kind), {{QStringLiteral("file"), path}});
    }
    if (dataprotection::takeKeyReplaced())
        usernotices::post("protection_key_replaced");
    tellPosted();
    // What is found once the window is up (a sign-in that cannot be kept) is
    // told when it is found, from the event loop: the finder may be in the
    // middle of a write.
    usernotices::setListener([] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &tellPosted, Qt::QueuedConnection);
    });
    try {
        const DBProvider &db = sardel::Providers::instance().lookup<DBProvider>();
        if (db.database && db.database->takeUnreadableNotice())
            tell("saved_data_partly_unreadable");
    } catch (const std::logic_error &) {
        // a main page without the app's shared state (tests of the page alone)
    }
}

} // namespace korvo
