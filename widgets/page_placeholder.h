#pragma once
// A page or screen whose own content is still to come: its title, plainly, so
// the frame and the flows that open it already work.

#include <QWidget>

namespace korvo {

class PagePlaceholder : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagePlaceholder)

public:
    explicit PagePlaceholder(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }

private:
    QString m_title;
};

} // namespace korvo
