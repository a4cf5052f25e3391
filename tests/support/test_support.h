#pragma once
// Helpers shared by the test executables.

#include <QString>
#include <QByteArray>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

// Readable failure output for Qt text.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);

namespace korvo::test {

// The temporary home folder the test main points HOME and the XDG folders at.
std::filesystem::path homeDir();
// The source tree (for fixtures) and the runnable tree of the build.
std::filesystem::path sourceDir();
std::filesystem::path runtreeDir();
std::filesystem::path fixturePath(const std::string &relative);

// Runs the Qt event loop until `done` holds or `timeoutMs` passes; true when it holds.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Writes a deployment file for tests and makes the program read it.
std::filesystem::path writeDeploymentFile(const std::string &json);

} // namespace korvo::test
