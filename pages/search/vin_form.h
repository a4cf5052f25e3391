#pragma once
// The VIN form of the home page: the VIN field, "Check VIN", the sample VIN and
// the user's remaining credits. Check VIN validates the length: a full VIN
// starts the lookup without waiting for it and opens the searching screen;
// 5 to 14 characters lead to the classic-vehicle question instead.

#include "sardel/ui/view.h"

#include <QString>

class QLineEdit;

namespace korvo {

class AppProvider;
class VinTextField;

class VinForm final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VinForm)

public:
    explicit VinForm(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_controller; }
    VinTextField *vinTextField() const { return m_field; }
    QString errorMessage() const { return m_errorMessage; }
    bool isClassic() const { return m_isClassic; }

    // The field takes the shared VIN while the user is not typing in it.
    void preset(AppProvider &app);
    // "Check VIN".
    void checkVin();
    void handleSearchVin(AppProvider &app);
    // "Try a sample VIN".
    void trySample();

    void setIsVinValid(bool valid);
    void setIsAntique(bool classic);
    void setErrorMessage(const QString &message);

protected:
    QWidget *build() override;

private:
    AppProvider *m_app;
    QLineEdit *m_controller;
    VinTextField *m_field;
    bool m_isClassic = false;
    QString m_errorMessage;
};

// The line under the check button of both lookup forms: "You have N Credit(s)
// left"; none while the profile holds no credits.
QWidget *buildCreditsLine(const AppProvider &app);

} // namespace korvo
