#pragma once
// A plain line edit whose cursor, text and hint start on the reading side.
//
// An empty QLineEdit lays its cursor out left to right whatever the window's
// direction, while it draws a right-to-left hint on the right: in Arabic the
// cursor would blink at the far edge from the hint. Aligned to the leading
// edge absolutely, the cursor, the hint and any text, Latin or Arabic, stand
// on the right of a right-to-left window and on the left otherwise.

class QLineEdit;

namespace korvo {

// Aligns `field` now and again whenever its layout direction changes.
void alignToReadingStart(QLineEdit *field);

} // namespace korvo
