#pragma once
// The bordered input of the sign-in and reset forms: a box 70 high with a
// 1-px border (light grey, red while the field has an error text), the typed
// text in Montserrat 22, an optional trailing control, and under the box an
// error line 20 high while the form's last submit was not valid.
//
// The field works on its creator's line edit (which it adopts), so the text,
// cursor and focus belong to the creator and survive whatever the creator rebuilds.

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace korvo {

class LoginCustomTextField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginCustomTextField)

public:
    enum class Keyboard { text, email };

    // `hintKey` is a translation key, looked up now. `validator` receives the
    // current text when the form validates; errors are shown only through
    // `errorText` and `valid`.
    LoginCustomTextField(const QString &hintKey, QLineEdit *controller, std::function<void(const QString &)> validator,
                         const QString &errorText, bool valid, bool obscure, std::function<void()> onSubmit = {},
                         QWidget *trailing = nullptr, Keyboard keyboard = Keyboard::text, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // Hands the current text to the validator; the field itself never reports an error.
    void validate() const;

    void setErrorText(const QString &text);
    void setValid(bool valid);
    void setObscure(bool obscure);
    // Replaces the trailing control (deleting the previous one); null removes it.
    void setTrailing(QWidget *trailing);

    QString errorText() const { return m_errorText; }
    bool isValid() const { return m_valid; }
    QWidget *trailing() const { return m_trailing; }
    // The error line under the box, shown while the field is not valid.
    QLabel *errorLine() const { return m_errorLine; }
    QColor borderColour() const;

    static constexpr int kBoxHeight = 70;
    static constexpr int kErrorLineHeight = 20;
    // Room between the border and the text on the side the text starts from,
    // and on the other side.
    static constexpr int kLeadingPadding = 16;
    static constexpr int kTrailingPadding = 8;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void alignToDirection();

    QLineEdit *m_field;
    std::function<void(const QString &)> m_validator;
    QString m_errorText;
    bool m_valid;
    QWidget *m_box;
    QHBoxLayout *m_row;
    QPointer<QWidget> m_trailing;
    QLabel *m_errorLine;
};

} // namespace korvo
