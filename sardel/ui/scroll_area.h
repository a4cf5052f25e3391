#pragma once
// The scroll area screens use: no frame, see-through, scrolling one way
// (vertical by default), its content as wide (or high) as the area. A view
// keeps one as a member and hands it new content at every build; the scroll
// position stays where the user left it as long as the new content is long
// enough.

#include <QScrollArea>

namespace sardel {

class ScrollArea final : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollArea(QWidget *parent = nullptr);
    explicit ScrollArea(Qt::Orientation orientation, QWidget *parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    // Puts `content` in place of the current content, which is deleted once the
    // current event is done with it. The position is kept (or brought to the
    // end when the new content is shorter), or with `keepPosition` false put at
    // the start.
    void setContent(QWidget *content, bool keepPosition = true);
    QWidget *content() const { return widget(); }

private:
    class QScrollBar *bar() const;
    void apply(int position);

    Qt::Orientation m_orientation;
    // The position asked for while new content is laid out; -1 once settled.
    int m_wanted = -1;
    bool m_applying = false;
};

} // namespace sardel
