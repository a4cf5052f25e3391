#include "app/start_notices.h"

#include "database/database.h"
#include "providers/db_provider.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/data_protection.h"
#include "utils/helpers.h"

namespace korvo {

namespace {

void tell(const char *key)
{
    const QString text = sardel::tr(key);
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

} // namespace

void showStartNotices()
{
    if (dataprotection::takeKeyReplaced())
        tell("protection_key_replaced");
    try {
        const DBProvider &db = sardel::Providers::instance().lookup<DBProvider>();
        if (db.database && db.database->takeUnreadableNotice())
            tell("saved_data_partly_unreadable");
    } catch (const std::logic_error &) {
        // a main page without the app's shared state (tests of the page alone)
    }
}

} // namespace korvo
