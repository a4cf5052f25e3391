#pragma once
// The order history's own container: its child at the top centre, at most 860
// wide, with 15 of space left and right and no outer margin; a child whose
// vertical size policy is Ignored fills the height. It is kept apart
// from the shared control of the same name, which takes spaces and margins.

#include <QWidget>

namespace korvo::order_history {

class AlignContainer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlignContainer)

public:
    explicit AlignContainer(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

    static constexpr int kMaxWidth = 860;
    static constexpr int kSideSpace = 15;

private:
    QWidget *m_child;
};

} // namespace korvo::order_history
