#pragma once
// Aligning text by hand to the reading direction of the current language.

#include <QGuiApplication>
#include <QString>

namespace korvo {

// The start of the reading direction, vertically centred, whatever the text's
// own script: a Latin name or VIN stands on the right of an Arabic page too.
inline Qt::Alignment startAligned()
{
    const Qt::Alignment side = QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    return side | Qt::AlignAbsolute | Qt::AlignVCenter;
}

// The end of the reading direction, vertically centred: the column where the
// values of a summary line up, Latin and Arabic alike.
inline Qt::Alignment endAligned()
{
    const Qt::Alignment side = QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight;
    return side | Qt::AlignAbsolute | Qt::AlignVCenter;
}

// A vehicle name, VIN or code set into a translated sentence, isolated as a
// left-to-right run: inside Arabic "2003 Honda Accord" would otherwise be
// reordered into "Honda Accord 2003". Empty stays empty.
inline QString leftToRight(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QChar(0x2066) + text + QChar(0x2069);
}

} // namespace korvo
