#pragma once
// The free-text request for a classic vehicle the picker's lists do not hold:
// VIN, year, make and model go to the back end as a manual request, and a
// request it takes is confirmed by the success screen in the form's place.

#include "sardel/ui/view.h"

#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace korvo {

class AppProvider;
class PrimaryButton;

// A filled text field, 70 high, with its label inside. It holds the initial
// value, or works on the given line edit (which it adopts), and reports every
// change the user makes.
class CustomTextField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomTextField)

public:
    CustomTextField(const QString &label, QLineEdit *controller = nullptr,
                    const std::optional<QString> &initialValue = std::nullopt,
                    std::function<void(const QString &)> onChanged = {}, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QString text() const { return m_field->text(); }
    void setLabel(const QString &label);
    QString label() const;

    QSize sizeHint() const override;

    static constexpr int kHeight = 70;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void alignToDirection();

    QLabel *m_label;
    QLineEdit *m_field;
};

class SubmitClassicVehicleScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit SubmitClassicVehicleScreen(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString errorMessage() const { return m_errorMessage; }
    QString year() const { return m_year; }
    QString make() const { return m_make; }

protected:
    QWidget *build() override;

private:
    // The sending of the request: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    void getDecode();
    void setLoading(bool value);
    void onSubmitPressed();

    AppProvider &m_app;
    QLineEdit *m_modelController;
    bool m_loading = false;
    QString m_year;
    QString m_make;
    QString m_errorMessage;
    CustomTextField *m_vinField;
    CustomTextField *m_yearField;
    CustomTextField *m_makeField;
    CustomTextField *m_modelField;
    QWidget *m_scroll;
};

} // namespace korvo
