/*
 * Registers the bundled Montserrat files once per process; s_loaded records whether the family
 * became available.
 */
#include "utils/app_fonts.h"

#include "sardel/ui/app_host.h"
#include "utils/helpers.h"

#include <QDir>
#include <QFontDatabase>

namespace korvo {

namespace {
bool s_loaded = false;
}

bool loadAppFonts(const QString &folder)
{
    // A failed earlier call leaves s_loaded false, so the next call scans the folder again.
    if (s_loaded)
        return true;
    const QDir dir(folder.isEmpty() ? sardel::AppHost::assetPath(QStringLiteral("fonts/montserrat")) : folder);
    // Sorted by name, so the files register in a fixed order.
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0)
            printl(QStringLiteral("Cannot load the font ") + dir.filePath(file), LogType::error);
    // Without the files the text falls back to another family; the run goes on.
    s_loaded = QFontDatabase::hasFamily(QStringLiteral("Montserrat"));
    if (!s_loaded)
        printl(QStringLiteral("Montserrat not found in ") + dir.path(), LogType::warning);
    return s_loaded;
}

} // namespace korvo
