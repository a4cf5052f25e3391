#pragma once
// The character counter under a VIN field: "Characters: (n)", or "(n/17)" when
// the maximum shows, grey until the VIN is complete, then black with a green
// tick. It reads the field when it is made and does not follow it: its owner
// makes a new one at each of its builds.

#include <QWidget>

class QLabel;
class QLineEdit;

namespace korvo {

class VinCharsCount final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VinCharsCount)

public:
    VinCharsCount(bool hideMaximum, const QLineEdit *controller, QWidget *parent = nullptr);

    int count() const { return m_count; }
    QString text() const;
    bool showsTick() const { return m_tick != nullptr; }
    QColor textColour() const;

    static constexpr int kVinLength = 17;
    static constexpr int kTextSize = 15;
    static constexpr int kTickSize = 12;

private:
    int m_count;
    QLabel *m_text;
    QLabel *m_tick = nullptr;
};

} // namespace korvo
