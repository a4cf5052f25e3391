#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace korvo::preview {

// A button of the foot row: filled (Save / Delete) or white with a soft shadow
// ("Check records"); the filled one shows a small spinner while it works.
class FootButton final : public QAbstractButton
{
public:
    FootButton(const QString &label, QColor fill, QColor ink, bool busy, std::function<void()> onTap);
    bool isBusy() const { return m_busy; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_ink;
    bool m_busy;
    double m_angle = 0;
};

} // namespace korvo::preview
