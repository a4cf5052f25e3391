#pragma once
// The form of the upcoming-services search: the VIN box with its suggestions
// button, the character count or the VIN error, the odometer box with the
// miles/kilometres switch, and the mileage error. The page owns both fields
// and keeps them across its rebuilds; the form hands the outcome of its
// validators back through two callbacks.
//
// The suggestions are the VINs the user has saved or has reports for. They
// float in a list under the VIN box, opened by the box's button or when the
// field takes the focus.

#include "sardel/ui/view.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class QLineEdit;
class QToolButton;

namespace sardel {
class OverlayEntry;
}

namespace korvo {

class AppProvider;

class UpcomingFormsContainer final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingFormsContainer)

public:
    UpcomingFormsContainer(QLineEdit *vinField, QLineEdit *mileageField, std::function<void(bool)> setVinError,
                           std::function<void(bool)> setMileageError, QWidget *parent = nullptr);
    ~UpcomingFormsContainer() override;

    // Runs both validators: sets the error texts and calls the error callbacks.
    void validate();
    QString vinErrorText() const { return m_vinErrorText; }
    QString mileageErrorText() const { return m_mileageErrorText; }

    const QStringList &suggestions() const { return m_suggestions; }
    bool isListShown() const { return m_listShown; }
    // The floating list while it shows.
    QWidget *listPanel() const;
    void toggleList();
    void closeList();
    // A row of the list: the VIN goes into the field and the shared state.
    void choose(const QString &vin);
    // Up and Down walk the list from the VIN field, as in a combo box.
    void moveCurrentRow(int step);

    // The list's height for `count` suggestions: a row of 70 each up to six,
    // then a fixed height that scrolls.
    static int listHeight(int count);
    static constexpr int kBoxHeight = 70;
    static constexpr int kRowHeight = 70;
    static constexpr int kMaxRows = 6;
    static constexpr int kScrollingHeight = 300;
    static constexpr int kListTop = 57;

protected:
    QWidget *build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The load of the suggestions: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    void openList();
    // Puts the keyboard into the VIN field without the focus rule opening the list.
    void focusVinQuietly();
    void onVinEdited(const QString &text);
    QWidget *buildMileageRow();

    AppProvider *m_app;
    QLineEdit *m_vin;
    QLineEdit *m_mileage;
    std::function<void(bool)> m_setVinError;
    std::function<void(bool)> m_setMileageError;
    QString m_vinErrorText;
    QString m_mileageErrorText;
    QWidget *m_vinBox;
    QWidget *m_mileageBox;
    QToolButton *m_listButton;
    QPointer<sardel::OverlayEntry> m_listEntry;
    bool m_listShown = false;
    bool m_watchingFocus = false;
    // The row the arrow keys stand on while the focus stays in the VIN field; -1 for none.
    int m_currentRow = -1;
    QStringList m_suggestions;
};

} // namespace korvo
