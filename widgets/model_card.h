#pragma once
// One model of the classic model choice: a radio symbol, the model name and,
// when known, its doors and passengers.

#include <QAbstractButton>
#include <QString>

#include <functional>

class QLabel;

namespace korvo {

class ModelCard final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelCard)

public:
    ModelCard(const QString &model, const QString &doors, const QString &passengers, bool selected,
              std::function<void()> onTap, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    QLabel *radio() const { return m_radio; }
    QLabel *nameLabel() const { return m_name; }

    static constexpr int kRadioSize = 24;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    QLabel *m_radio;
    QLabel *m_name;
};

} // namespace korvo
