#pragma once
// Aligning text by hand to the reading direction of the current language.

#include <QGuiApplication>

namespace korvo {

// The start of the reading direction, vertically centred, whatever the text's
// own script: a Latin name or VIN stands on the right of an Arabic page too.
inline Qt::Alignment startAligned()
{
    const Qt::Alignment side = QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    return side | Qt::AlignAbsolute | Qt::AlignVCenter;
}

} // namespace korvo
