#pragma once

#include <QWidget>

class QLabel;

namespace korvo::preview {

// The stack of the main view: header, record row, grid and photo card, placed
// by hand because the photo card overlaps the header.
class PreviewStack final : public QWidget
{
public:
    struct Parts
    {
        QWidget *header = nullptr;
        QWidget *records = nullptr;
        QWidget *grid = nullptr;
        QWidget *photo = nullptr; // null without a photo
        QLabel *name = nullptr;
    };

    PreviewStack(Parts parts, int shift, bool withPhoto);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();

    Parts m_parts;
    int m_shift;
    bool m_withPhoto;
};

} // namespace korvo::preview
