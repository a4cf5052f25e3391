#pragma once
// What a screen reader hears, ruled once for the whole program: text fields
// named by their label or hint, icon glyphs kept out of what is read, a role
// for controls drawn by hand, and short notices (toasts, snackbars) announced.

#include <QAccessible>
#include <QObject>
#include <QString>
#include <QWidget>

namespace sardel::accessibility {

// Installs the rules; the app's root calls it, a second call does nothing.
void install();
// `widget` only decorates (an icon beside its text): nothing of it is read.
void markDecorative(QWidget *widget);
// A control drawn by hand is read as `role` (a drop-down as a combo box).
void setRole(QWidget *widget, QAccessible::Role role);
// The name a text field is read by: the text of the label that names it
// (its buddy), else its hint; empty when it has neither.
QString fieldName(const QWidget *field);
// Tells a screen reader `text` at once, as an alert from `source` (a notice
// that does not take the focus).
void announce(QWidget *source, const QString &text);

} // namespace sardel::accessibility
