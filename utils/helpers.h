#pragma once
// Console log lines, date helpers and small text helpers.

#include <QDateTime>
#include <QString>

#include <string>

namespace korvo {

enum class LogType { log, error, success, important, info, warning };

// "LogType." followed by the kind's name.
std::string toString(LogType type);
// The sign written between the time and the message.
std::string logSign(LogType type);

// One console line: local time, a blank, the kind's sign, a blank and the message.
void printl(const std::string &message, LogType type = LogType::log);
void printl(const QString &message, LogType type = LogType::log);
void printl(const char *message, LogType type = LogType::log);

// The line printl writes for `message` at `when` (without the line end).
std::string formatLogLine(const QDateTime &when, const std::string &message, LogType type);
// year-month-day hour:minute:second.milliseconds, plus three digits of
// microseconds when they are not zero.
std::string formatTimestamp(const QDateTime &when, int microseconds = 0);

// Where console lines go; tests capture them. Null restores standard output.
using LogSink = void (*)(const std::string &line);
void setLogSink(LogSink sink);

// MM-dd-yyyy; empty when the date cannot be formatted.
QString formatDate(const QDateTime &date);
// Reads "y-M-d h:m:s"; the current local time when the text does not follow it.
QDateTime parseDate(const QString &text);

// The first character upper-cased and the rest lower-cased; a blank text is
// returned unchanged.
QString capitalize(const QString &text);

} // namespace korvo
