/*
 * Removes bidirectional controls that do not pair up, and sends every item text the application
 * style draws through that removal. withoutStrayBidiControls returns the text untouched when it
 * holds no control at all. Otherwise it marks the units to drop and copies the rest.
 * keepPlainTextInOrder installs PlainTextStyle once.
 */
#include "sardel/ui/plain_text.h"

#include <QApplication>

#include <algorithm>
#include <vector>

namespace sardel {

namespace {

bool isEmbeddingOrMark(char16_t unit)
{
    return (unit >= 0x202A && unit <= 0x202E) || unit == 0x200E || unit == 0x200F || unit == 0x061C;
}

bool opensIsolate(char16_t unit)
{
    return unit >= 0x2066 && unit <= 0x2068;
}

constexpr char16_t kPopIsolate = 0x2069;

} // namespace

QString withoutStrayBidiControls(const QString &text)
{
    // Nothing to do for almost every text: looked for first, without a copy.
    const auto isControl = [](QChar c) {
        const char16_t unit = c.unicode();
        return isEmbeddingOrMark(unit) || opensIsolate(unit) || unit == kPopIsolate;
    };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    // The places of the isolates that close, found first; then the copy.
    std::vector<bool> keep(std::size_t(text.size()), true);
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (isEmbeddingOrMark(unit)) {
            keep[std::size_t(i)] = false;
        } else if (opensIsolate(unit)) {
            open.push_back(i);
        } else if (unit == kPopIsolate) {
            if (open.empty())
                keep[std::size_t(i)] = false;
            else
                open.pop_back();
        }
    }
    for (const qsizetype unclosed : open)
        keep[std::size_t(unclosed)] = false;
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (keep[std::size_t(i)])
            kept += text[i];
    return kept;
}

void PlainTextStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                                  const QString &text, QPalette::ColorRole textRole) const
{
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, withoutStrayBidiControls(text), textRole);
}

void keepPlainTextInOrder()
{
    // Because of the check, repeated calls change nothing. The new style is built from the current
    // style's name rather than wrapping the current style object.
    if (!qobject_cast<PlainTextStyle *>(QApplication::style()))
        QApplication::setStyle(new PlainTextStyle(QApplication::style()->name()));
}

} // namespace sardel
