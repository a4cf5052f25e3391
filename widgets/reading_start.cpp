#include "widgets/reading_start.h"

#include <QEvent>
#include <QLineEdit>
#include <QObject>

namespace korvo {

namespace {

void align(QLineEdit *field)
{
    const Qt::Alignment side = field->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    field->setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
}

// Lives as the field's child and re-aligns it when its direction changes.
class DirectionFollower final : public QObject
{
public:
    explicit DirectionFollower(QLineEdit *field)
        : QObject(field)
        , m_field(field)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && event->type() == QEvent::LayoutDirectionChange)
            align(m_field);
        return false;
    }

private:
    QLineEdit *m_field;
};

} // namespace

void alignToReadingStart(QLineEdit *field)
{
    if (!field)
        return;
    align(field);
    // One follower a field, however often it is asked for.
    static const char *const kFollowed = "korvoAlignedToReadingStart";
    if (field->property(kFollowed).toBool())
        return;
    field->setProperty(kFollowed, true);
    new DirectionFollower(field);
}

} // namespace korvo
