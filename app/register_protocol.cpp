#include "app/register_protocol.h"

#include "sardel/ui/app_host.h"
#include "utils/helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace korvo {

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

// Sets "x-scheme-handler/korvoapp" under [Default Applications], keeping every
// other line of the user's file.
QByteArray withDefaultHandler(const QByteArray &existing)
{
    const QString key = QStringLiteral("x-scheme-handler/korvoapp");
    const QString entry = key + QLatin1Char('=') + QString::fromLatin1(kSchemeDesktopFile) + QLatin1Char(';');
    QStringList lines = QString::fromUtf8(existing).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int section = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == QLatin1String("[Default Applications]")) {
            section = i;
            break;
        }
    if (section < 0) {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(QStringLiteral("[Default Applications]"));
        lines.append(entry);
    } else {
        int end = section + 1;
        bool replaced = false;
        for (; end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')); ++end) {
            if (lines[end].trimmed().startsWith(key + QLatin1Char('='))) {
                lines[end] = entry;
                replaced = true;
            }
        }
        if (!replaced)
            lines.insert(end, entry);
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace

namespace {

// The string escapes of the desktop-entry format.
QString desktopString(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString desktopExecLine(const QString &programPath)
{
    // Quoting rule first (\" \` \$ \\ inside double quotes), then the string
    // escapes of the file format (a backslash doubles again), and %% for %.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + desktopString(quoted).replace(QLatin1Char('%'), QStringLiteral("%%")) + QStringLiteral("\" %u");
}

bool registerProtocol()
{
    return registerProtocol(QCoreApplication::applicationFilePath());
}

bool registerProtocol(const QString &programPath)
{
    const QString applications =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("applications"));
    const QString desktopFile = QDir(applications).filePath(QString::fromLatin1(kSchemeDesktopFile));
    QByteArray entry = QByteArrayLiteral("[Desktop Entry]\n"
                                               "Type=Application\n"
                                               "Name=Korvo\n"
                                               "NoDisplay=true\n")
                             + "Exec=" + desktopExecLine(programPath).toUtf8() + "\n"
                             + QByteArrayLiteral("MimeType=x-scheme-handler/korvoapp;\n");
    // The program's icon among its asset files, by absolute path (no icon theme holds it).
    const QFileInfo icon(sardel::AppHost::assetPath(QStringLiteral("images/app_icon.png")));
    if (!sardel::AppHost::assetsPath().isEmpty() && icon.isFile())
        entry += "Icon=" + desktopString(icon.absoluteFilePath()).toUtf8() + "\n";
    if (!writeFile(desktopFile, entry)) {
        printl(QStringLiteral("Cannot register the korvoapp scheme: ") + desktopFile + QStringLiteral(" cannot be written"), LogType::error);
        return false;
    }
    const QString mimeApps =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("mimeapps.list"));
    QFile existing(mimeApps);
    QByteArray content;
    if (existing.open(QIODevice::ReadOnly))
        content = existing.readAll();
    if (!writeFile(mimeApps, withDefaultHandler(content))) {
        printl(QStringLiteral("Cannot register the korvoapp scheme: ") + mimeApps + QStringLiteral(" cannot be written"), LogType::error);
        return false;
    }
    return true;
}

} // namespace korvo
