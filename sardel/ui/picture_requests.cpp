/*
 * Holds the process's one picture request starter, made at first use.
 */
#include "sardel/ui/picture_requests.h"

namespace sardel {

PictureRequestStarter &pictureRequestStarter()
{
    static PictureRequestStarter start;
    return start;
}

} // namespace sardel
