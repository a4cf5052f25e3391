/*
 * Decides whether a text is one e-mail address by matching all of it against a single pattern.
 */
#include "utils/email_syntax.h"

#include <QRegularExpression>

namespace korvo {

bool isEmailAddress(const QString &text)
{
    // Static, so the pattern is compiled on the first call and reused by every later one.
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,}$"));
    return pattern.match(text).hasMatch();
}

} // namespace korvo
