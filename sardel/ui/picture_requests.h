#pragma once
// How pictures from the network are requested. Held apart from the picture
// control (sardel/ui/network_image.h) so that the app's HTTP layer can set it
// without widgets.

#include <functional>

class QNetworkReply;
class QUrl;

namespace sardel {

// Starts a picture's GET through the app's HTTP layer, which keeps it to its
// rules (time limits, size cap, https); null when it refuses the address.
// The picture owns the reply it is given.
using PictureRequestStarter = std::function<QNetworkReply *(const QUrl &)>;

// The process's one starter; empty until the app sets it.
PictureRequestStarter &pictureRequestStarter();

} // namespace sardel
