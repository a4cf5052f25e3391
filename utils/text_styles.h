#pragma once
// The app's named text styles; their colours come from utils/palette.h. Those
// that depend on the window size are in widgets/screen_text_styles.h.

#include "utils/palette.h"
#include "utils/text_style.h"

#include <QColor>

namespace korvo {

const TextStyle &hintStyle();

} // namespace korvo
