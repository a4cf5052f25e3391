/*
 * Brand blue when there is no root or the theme's primary colour is invalid.
 */
#include "widgets/theme_colour.h"

#include "sardel/ui/app_root.h"
#include "utils/palette.h"

namespace korvo {

QColor themePrimary()
{
    if (const sardel::AppRoot *root = sardel::AppRoot::instance(); root && root->theme().primary.isValid())
        return root->theme().primary;
    return brandBlue();
}

} // namespace korvo
