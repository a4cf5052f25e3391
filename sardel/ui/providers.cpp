/*
 * Gives the one process-wide registry, built on its first call.
 */
#include "sardel/ui/providers.h"

namespace sardel {

Providers &Providers::instance()
{
    static Providers providers;
    return providers;
}

} // namespace sardel
