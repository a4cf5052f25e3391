#pragma once
// Which texts in a joining script (Arabic) a screen shows in a font that pulls
// their letters apart: letter spacing, or a weight lighter than regular, for
// which the system finds no proportional face and falls back to a monospaced
// one.

#include "utils/text_style.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace korvo::test {

inline bool pullsJoinedLettersApart(const QFont &font)
{
    return font.weight() < QFont::Normal || font.letterSpacing() != 0;
}

// Every text under `root` (labels, buttons, fields and their hints) that holds
// a joining script and whose font would space its letters out, with the
// widget's object name.
inline QStringList joinedTextsPulledApart(const QWidget *root)
{
    QStringList found;
    const auto check = [&found](const QWidget *widget, const QString &text) {
        if (hasJoiningScript(text) && pullsJoinedLettersApart(widget->font()))
            found << widget->objectName() + QStringLiteral(": ") + text;
    };
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            check(label, label->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            check(button, button->text());
        else if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
            check(edit, edit->text());
            check(edit, edit->placeholderText());
        }
    }
    return found;
}

} // namespace korvo::test
