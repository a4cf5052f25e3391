#include "app/register_protocol.h"

#include "kelt/box.h"
#include "sardel/platform/desktop_entry.h"
#include "sardel/ui/app_host.h"
#include "utils/helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace korvo {

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    // Folders it has to make (~/.local/share/applications on a fresh
    // account) are the user's alone, as every folder this program makes.
    try {
        kelt::createPrivateFolder(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
    } catch (const kelt::Error &error) {
        printl(QString::fromUtf8(error.what()), LogType::error);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

// Sets "x-scheme-handler/korvoapp" under [Default Applications]. The file is
// the user's, with every other program's defaults and in any encoding: only
// the bytes of this program's own line change, everything else stays byte for
// byte (line endings and a missing last newline included).
QByteArray withDefaultHandler(const QByteArray &existing)
{
    const QByteArray key = QByteArrayLiteral("x-scheme-handler/korvoapp=");
    const QByteArray entry = key + kSchemeDesktopFile + ';';
    const QByteArray header = QByteArrayLiteral("[Default Applications]");

    // Each line as the span of its text, without its "\n" or "\r\n".
    struct Line
    {
        qsizetype start;
        qsizetype end;
        QByteArray eol;
    };
    std::vector<Line> lines;
    for (qsizetype start = 0; start < existing.size();) {
        const qsizetype newline = existing.indexOf('\n', start);
        qsizetype end = newline < 0 ? existing.size() : newline;
        QByteArray eol = newline < 0 ? QByteArray() : QByteArrayLiteral("\n");
        if (end > start && existing.at(end - 1) == '\r') {
            --end;
            eol.prepend('\r');
        }
        lines.push_back({start, end, eol});
        start = newline < 0 ? existing.size() : newline + 1;
    }
    const auto text = [&](const Line &line) { return existing.mid(line.start, line.end - line.start).trimmed(); };

    std::size_t section = 0;
    while (section < lines.size() && text(lines[section]) != header)
        ++section;
    if (section == lines.size()) {
        QByteArray out = existing;
        if (!out.isEmpty()) {
            if (!out.endsWith('\n'))
                out += '\n';
            out += '\n';
        }
        return out + header + '\n' + entry + '\n';
    }

    QByteArray out;
    qsizetype copied = 0;
    std::size_t last = section; // the section's last line that is not blank
    bool replaced = false;
    for (std::size_t i = section + 1; i < lines.size() && !text(lines[i]).startsWith('['); ++i) {
        const QByteArray line = text(lines[i]);
        if (!line.isEmpty())
            last = i;
        if (line.startsWith(key)) {
            out += existing.mid(copied, lines[i].start - copied) + entry;
            copied = lines[i].end;
            replaced = true;
        }
    }
    if (!replaced) {
        const Line &after = lines[last];
        const QByteArray eol = after.eol.isEmpty() ? QByteArrayLiteral("\n") : after.eol;
        out += existing.mid(copied, after.end - copied) + eol + entry;
        copied = after.end;
    }
    return out + existing.mid(copied);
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
    // A path with none of the characters the format reserves goes as it is:
    // the generic xdg-open takes the first word of the line as the program and
    // does not unquote it. Any other is quoted (\" \` \$ \\ inside the double
    // quotes). Then come the string escapes of the file format (a backslash
    // doubles again), and %% for %.
    const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    const bool quote = std::any_of(programPath.begin(), programPath.end(),
                                   [&](QChar c) { return reserved.contains(c); });
    QString argument;
    if (quote) {
        argument += QLatin1Char('"');
        for (const QChar c : programPath) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = programPath;
    }
    return desktopString(argument).replace(QLatin1Char('%'), QStringLiteral("%%")) + QStringLiteral(" %u");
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
    // The program's icon by name where an installed icon theme holds it,
    // otherwise (a build folder) by absolute path among its asset files.
    const QString themed = QStringLiteral("icons/hicolor/256x256/apps/") + QLatin1String(sardel::platform::kDesktopId) + QStringLiteral(".png");
    const QFileInfo icon(sardel::AppHost::assetPath(QStringLiteral("images/app_icon.png")));
    if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation, themed).isEmpty())
        entry += "Icon=" + QByteArray(sardel::platform::kDesktopId) + "\n";
    else if (!sardel::AppHost::assetsPath().isEmpty() && icon.isFile())
        entry += "Icon=" + desktopString(icon.absoluteFilePath()).toUtf8() + "\n";
    if (!writeFile(desktopFile, entry)) {
        printl(QStringLiteral("Cannot register the korvoapp scheme: ") + desktopFile + QStringLiteral(" cannot be written"), LogType::error);
        return false;
    }
    const QString mimeApps =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("mimeapps.list"));
    // A file that is there but cannot be read is left as it is: written from
    // nothing, it would lose every default application of the user.
    QFile existing(mimeApps);
    QByteArray content;
    if (existing.exists()) {
        bool read = existing.open(QIODevice::ReadOnly);
        if (read) {
            content = existing.readAll();
            read = existing.error() == QFileDevice::NoError;
        }
        if (!read) {
            printl(QStringLiteral("Cannot register the korvoapp scheme: ") + mimeApps + QStringLiteral(" cannot be read: ")
                       + existing.errorString() + QStringLiteral("; it is left as it is"),
                   LogType::error);
            return false;
        }
        existing.close();
    }
    const QByteArray updated = withDefaultHandler(content);
    if (existing.exists() && updated == content)
        return true;
    if (!writeFile(mimeApps, updated)) {
        printl(QStringLiteral("Cannot register the korvoapp scheme: ") + mimeApps + QStringLiteral(" cannot be written"), LogType::error);
        return false;
    }
    return true;
}

} // namespace korvo
