#pragma once
// The two bands of the preview's head: the header and the record row under it.

#include <QWidget>

namespace korvo::preview {

// The brand-blue header band with its top corners rounded.
class HeaderBand final : public QWidget
{
public:
    HeaderBand();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The record row's band: white with rounded top corners, or nothing over a photo.
class RecordBand final : public QWidget
{
public:
    explicit RecordBand(bool filled);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_filled;
};

} // namespace korvo::preview
