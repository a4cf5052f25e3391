#pragma once
// Two grey lines with the translated "or" between them. The text it is built
// with is not shown: the word always comes from the translation of "or".

#include <QWidget>

namespace korvo {

class OrDivider final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrDivider)

public:
    explicit OrDivider(const QString &text, QWidget *parent = nullptr);

    // The word between the lines.
    QString shownText() const { return m_shown; }
    QSize sizeHint() const override;

    static constexpr int kLineHeight = 2;
    static constexpr int kGap = 10;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_shown;
};

} // namespace korvo
