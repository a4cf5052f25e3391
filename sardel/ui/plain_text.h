#pragma once
// Plain text on screen that cannot reorder what stands around it. A text from
// outside (an answer, a stored record, a link) may carry the bidirectional
// embeddings, overrides and marks, which, unclosed, turn the rest of a line
// around: "<h1>MARKUP</h1>\u202Eevil" shows as "<h1>MARKUP</h1>live". What
// the screens draw as plain text goes through here, as browsers treat such
// controls in untrusted text.

#include <QProxyStyle>
#include <QString>

namespace sardel {

// `text` without the embeddings and overrides (U+202A to U+202E), the marks
// (U+200E, U+200F, U+061C) and any isolate (U+2066 to U+2068) or its end
// (U+2069) that does not pair up: the app's own isolates, which keep a Latin
// name or VIN whole inside an Arabic sentence, always close, and a closed
// isolate cannot reach past its end. Every other character, Arabic and Hebrew
// letters among them, stays as it is.
QString withoutStrayBidiControls(const QString &text);

// The application's style with its plain-text drawing (every label, button,
// toast and snackbar text) passed through withoutStrayBidiControls.
class PlainTextStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// Makes PlainTextStyle the application's style, once.
void keepPlainTextInOrder();

} // namespace sardel
