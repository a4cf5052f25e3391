#pragma once
// The search box of the report lists: a white box, 70 high, with a borderless
// field (hint "Search") and a search icon at its end. Every change of the text
// goes to the on-change callback as it stands: no filter, no trimming. A
// screen keeps one across its rebuilds so the typing and focus stay.

#include <QWidget>

#include <functional>

class QLineEdit;

namespace korvo {

class SearchField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchField)

public:
    explicit SearchField(std::function<void(const QString &)> onChange, QWidget *parent = nullptr);

    // The field that holds the text.
    QLineEdit *controller() const { return m_field; }
    QString text() const;
    // Sets the text as a program does; the callback is not called.
    void setText(const QString &text);

    static constexpr int kHeight = 70;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_field;
};

} // namespace korvo
