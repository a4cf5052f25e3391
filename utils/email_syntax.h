#pragma once
// The e-mail syntax check of the account forms.

#include <QString>

namespace korvo {

// Whether `text`, exactly as given (blanks count), is one address: a local part
// of letters, digits and the usual symbols in dot-separated runs, "@", and a
// domain of at least two dot-separated labels (letters, digits, inner hyphens)
// ending in a top-level label of two or more letters.
bool isEmailAddress(const QString &text);

} // namespace korvo
