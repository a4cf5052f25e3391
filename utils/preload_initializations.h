#pragma once
// What runs before the first screen: the process-wide HTTPS client settings and
// the store's folder.

#include <QCoroTask>

class QNetworkAccessManager;

namespace korvo {

// Makes the HTTPS clients of the process. They verify server certificates in
// the standard way against the system's certificate store. Network pictures
// load through the same client.
class MyHttpOverrides
{
public:
    static void install();
    // The process's long-lived client (one manager: a manager inside a coroutine
    // frame can go while Qt still delivers its replies).
    static QNetworkAccessManager &createHttpClient();
    static bool hasHttpClient();
    // Puts `client` (owned by the caller) in place of the process's own, so that
    // requests are answered by it: the fuzz targets answer from memory.
    static void useHttpClient(QNetworkAccessManager *client);
    // Deletes the client with whatever replies it still holds (net::shutDown()
    // does this once nothing is on its way any more).
    static void closeHttpClient();
};

QCoro::Task<> preloadInitilizations();

} // namespace korvo
