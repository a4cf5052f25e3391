#pragma once
// The text field of the lookup forms: no frame of its own (it sits in a box),
// its text in Montserrat with wide letter spacing and a black cursor, and a
// hint in a style of its own while it is empty.

#include "widgets/inter_text.h"

#include <QLineEdit>

namespace korvo {

class LookupLineEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LookupLineEdit)

public:
    LookupLineEdit(const QString &hint, const TextStyle &hintStyle, const TextStyle &textStyle, QWidget *parent = nullptr);

    QString hint() const { return m_hint; }
    void setHint(const QString &hint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void alignToDirection();

    QString m_hint;
    QFont m_hintFont;
    QColor m_hintColour;
};

} // namespace korvo
