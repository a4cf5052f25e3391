#pragma once
// The home page's form in plate mode: the licence-plate field, the US-state
// picker and "Check records". A plate of 5 to 8 letters and digits with a
// chosen state starts the plate lookup without waiting for it and opens the
// searching screen. The plate and the state live in AppProvider; the form
// keeps its field's text and its two validity flags.

#include "sardel/ui/view.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

namespace korvo {

class AppProvider;

// The US-state picker: one entry per state, by name, in the table's order.
class StatesDropDown final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatesDropDown)

public:
    explicit StatesDropDown(QWidget *parent = nullptr);

    QStringList entries() const { return m_entries; }
    QComboBox *comboBox() const { return m_combo; }

    static constexpr int kBoxHeight = 60;

protected:
    QWidget *build() override;

private:
    AppProvider *m_app;
    QStringList m_entries;
    QComboBox *m_combo;
};

class LicenseForm final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LicenseForm)

public:
    explicit LicenseForm(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_controller; }
    StatesDropDown *statesDropDown() const { return m_dropDown; }
    QString message() const { return m_message; }

    // The field takes the shared plate while the user is not typing in it.
    void preset(AppProvider &app);
    void setStateSelected(bool selected);
    // Empties the message.
    void setMessage();
    // The field's validator: the plate-valid flag and the message by the length.
    void validate();
    // "Check records".
    void check();

    static constexpr int kBoxHeight = 70;
    // Beneath a box without a message when the other box shows one, so both stay level.
    static constexpr int kMessageSpace = 22;

protected:
    QWidget *build() override;

private:
    void onChanged(const QString &text);

    AppProvider *m_app;
    QLineEdit *m_controller;
    QWidget *m_plateBox;
    StatesDropDown *m_dropDown;
    bool m_isPlateValid = true;
    QString m_message;
    bool m_isStateSelected = true;
};

} // namespace korvo
