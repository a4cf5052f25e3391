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
    // The look of the VIN and plate fields: the hint in the app's hint style,
    // the text in the same Montserrat, black, with a letter spacing of 3.
    explicit LookupLineEdit(const QString &hint, QWidget *parent = nullptr);
    static TextStyle lookupTextStyle();

    QString hint() const { return m_hint; }
    // The face the hint is painted in.
    QFont hintFont() const { return m_hintFont; }
    void setHint(const QString &hint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void alignToDirection();

    QString m_hint;
    TextStyle m_hintStyle;
    QFont m_hintFont;
    QColor m_hintColour;
};

} // namespace korvo
