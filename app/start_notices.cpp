#include "app/start_notices.h"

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

void tell(const std::string &key)
{
    const QString text = sardel::tr(QString::fromStdString(key));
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

void tellPosted()
{
    for (const std::string &key : usernotices::take())
        tell(key);
}

} // namespace

void showStartNotices()
{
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
