#pragma once
// The child at the top centre, at most 860 wide, with 15 of space left and
// right unless `innerSpace` says otherwise, inside an optional outer margin.

#include <QMargins>
#include <QWidget>

#include <optional>

namespace korvo {

class AlignContainer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlignContainer)

public:
    explicit AlignContainer(QWidget *child, std::optional<QMargins> innerSpace = std::nullopt,
                            std::optional<QMargins> outerMargin = std::nullopt, QWidget *parent = nullptr);

    // The box that holds the child with its inner space.
    QWidget *box() const { return m_box; }

    static constexpr int kMaxWidth = 860;
    static constexpr int kSideSpace = 15;

private:
    QWidget *m_box;
};

} // namespace korvo
