#include "utils/helpers.h"

#include "sardel/ui/clock.h"

#include <QRegularExpression>

#include <cstdio>
#include <string_view>

namespace korvo {

namespace {
LogSink s_sink = nullptr;
}

std::string toString(LogType type)
{
    switch (type) {
    case LogType::log: return "LogType.log";
    case LogType::error: return "LogType.error";
    case LogType::success: return "LogType.success";
    case LogType::important: return "LogType.important";
    case LogType::info: return "LogType.info";
    case LogType::warning: return "LogType.warning";
    }
    return "LogType.log";
}

std::string logSign(LogType type)
{
    switch (type) {
    case LogType::log: return "\u2755";
    case LogType::error: return "\u274C";
    case LogType::success: return "\u2705";
    case LogType::important: return "\u2757\uFE0F";
    case LogType::info: return "\u2139\uFE0F";
    case LogType::warning: return "\u26A0\uFE0F";
    }
    return "\u2755";
}

std::string formatTimestamp(const QDateTime &when, int microseconds)
{
    std::string text = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    if (microseconds > 0) {
        char extra[8];
        std::snprintf(extra, sizeof(extra), "%03d", microseconds % 1000);
        text += extra;
    }
    return text;
}

namespace {

// `text` with its control characters written as escapes: "\n", "\r", "\t", other
// C0 controls and DEL as "\xNN", C1 controls and the characters that reorder or
// split a line as "\uNNNN".
std::string escapeControls(std::string_view text)
{
    // Bytes that are no part of well-formed UTF-8 become U+FFFD on the way: a
    // terminal in an 8-bit mode would obey a lone 0x9B like an escape sequence.
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // The bidirectional embeddings, overrides, isolates and marks, and the line
    // and paragraph separators: no controls, yet an outside text could make a
    // log line read backwards or show as two with them.
    const auto reordersOrSplits = [](char16_t unit) {
        return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069) || unit == 0x200E
               || unit == 0x200F || unit == 0x061C || unit == 0x2028 || unit == 0x2029;
    };
    QString out;
    out.reserve(decoded.size());
    for (const QChar c : decoded) {
        const char16_t unit = c.unicode();
        if (unit == u'\n')
            out += QLatin1String("\\n");
        else if (unit == u'\r')
            out += QLatin1String("\\r");
        else if (unit == u'\t')
            out += QLatin1String("\\t");
        else if (unit < 0x20 || unit == 0x7F)
            out += QLatin1String("\\x") + QString::number(unit, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else if ((unit >= 0x80 && unit <= 0x9F) || reordersOrSplits(unit))
            out += QLatin1String("\\u") + QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toStdString();
}

} // namespace

std::string formatLogLine(const QDateTime &when, const std::string &message, LogType type)
{
    return formatTimestamp(when) + " " + logSign(type) + " " + escapeControls(message);
}

void setLogSink(LogSink sink)
{
    s_sink = sink;
}

void printl(const std::string &message, LogType type)
{
    // Microseconds come from the clock's wall time; QDateTime keeps milliseconds.
    const auto now = sardel::Clock::current().wallTime();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(micros / 1000));
    // Messages carry outside text (answers, file contents): escaped, none of it can
    // end the line early, start a forged one or drive the terminal.
    const std::string line = formatTimestamp(when, int(micros % 1000)) + " " + logSign(type) + " " + escapeControls(message);
    if (s_sink) {
        s_sink(line);
        return;
    }
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void printl(const QString &message, LogType type)
{
    printl(message.toStdString(), type);
}

void printl(const char *message, LogType type)
{
    printl(std::string(message ? message : ""), type);
}

QString formatDate(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    return date.toString(QStringLiteral("MM-dd-yyyy"));
}

QDateTime parseDate(const QString &text)
{
    // y-M-d h:m:s: each field any number of digits, separators exact, nothing after.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)-(\\d+)-(\\d+) (\\d+):(\\d+):(\\d+)$"));
    const auto match = pattern.match(text);
    if (match.hasMatch()) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return sardel::Clock::currentDateTime();
}

QString capitalize(const QString &text)
{
    if (text.trimmed().isEmpty())
        return text;
    // A character outside the basic plane is two code units: keep them together.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first).toLower();
}

} // namespace korvo
