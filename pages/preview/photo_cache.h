#pragma once
// The preview's photo cache: "Auction Images" in the documents folder, one
// photo per VIN, for the user alone. VehiclePreviewScreen::photoCachePath names them.

#include <QByteArray>
#include <QString>

namespace korvo::preview {

// Whether `path` is a file that reads as a picture.
bool isStoredPhoto(const QString &path);
// Makes the cache folder, for the user alone; std::runtime_error when it cannot.
void createPhotoCacheFolder(const QString &folder);
// Writes a photo under its final name whole or not at all; std::runtime_error when it cannot.
void writeCachedPhoto(const QString &path, const QByteArray &body);

} // namespace korvo::preview
