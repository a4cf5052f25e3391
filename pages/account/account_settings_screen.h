#pragma once
// The account page of the frame: the signed-in user's e-mail, name, phone
// number and date of joining; name and phone can be changed while signed in
// and online, and the account can be deleted after a confirmation.

#include "sardel/ui/view.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sardel {
class ScrollArea;
}

namespace korvo {

class AppProvider;

// One labelled row of the account details: the value with an "Edit" link, or
// while editing a field with a "Save" link.
class AccountDetailRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountDetailRow)

public:
    enum class Keyboard { text, email, number };

    // `controller` (optional) is the field the row edits and shows; the row
    // takes it over. Without one the row shows `value`. `onSave` runs (not
    // waited for) when editing ends with "Save".
    AccountDetailRow(const QString &label, const QString &value, bool isLast, Keyboard keyboard,
                     QLineEdit *controller = nullptr, std::function<void()> onSave = {}, QWidget *parent = nullptr);

    bool isEditing() const { return m_editing; }
    // Updates what the row shows; a row that became read-only stops editing.
    void setContent(const QString &label, const QString &value, bool readOnly);
    // While editing: runs the save action; then flips editing.
    void toggleEnabled();
    // The typed text was not saved (refused, or cut short): the row says so,
    // and, while it can be edited, stays in editing with the text to send again.
    void markUnsaved(bool unsaved);
    bool isUnsaved() const { return m_unsaved; }

    // Digits only, at most this many, in the phone row.
    static constexpr int kMaxPhoneDigits = 16;

private:
    void refresh();

    QString m_label;
    QString m_value;
    bool m_isLast;
    bool m_readOnly = true;
    bool m_editing = false;
    bool m_unsaved = false;
    QLineEdit *m_controller;
    std::function<void()> m_onSave;
    QLabel *m_labelText;
    QLabel *m_display;
    QPushButton *m_link;
    QLabel *m_unsavedNote;
    QWidget *m_divider;
};

class AccountSettingsScreen final : public sardel::View
{
    Q_OBJECT
public:
    explicit AccountSettingsScreen(QWidget *parent = nullptr);

    bool isSaving() const { return m_saving; }
    bool isDeleting() const { return m_deleting; }

    // "first" is the first word of the trimmed name, "last" the other words
    // joined by single blanks.
    static std::pair<QString, QString> splitName(const QString &name);

protected:
    QWidget *build() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct ProfileEdit
    {
        QString first;
        QString last;
        QString phone;
    };

    // The profile save and the account deletion, which wait on the user and
    // the back end: coroutines, defined in the unit.
    struct Steps;
    friend struct Steps;

    void loadOrders();
    // The rows not being edited show the stored profile again: after a save
    // that did not go through, what was typed must not read as saved.
    void showSavedDetails();
    // After a save that did not go through: the typed text stays, marked.
    void keepUnsavedDetails();

    AppProvider &m_app;
    QString m_name;
    std::optional<QString> m_joined;
    QLineEdit *m_emailController;
    QLineEdit *m_nameController;
    QLineEdit *m_phoneController;
    AccountDetailRow *m_emailRow;
    AccountDetailRow *m_nameRow;
    AccountDetailRow *m_phoneRow;
    AccountDetailRow *m_joinedRow;
    sardel::ScrollArea *m_scroll;
    bool m_saving = false;
    // The save waiting for the one on its way; shared with that save, which
    // sends it even when the page has gone meanwhile.
    std::shared_ptr<std::optional<ProfileEdit>> m_nextSave = std::make_shared<std::optional<ProfileEdit>>();
    bool m_deleting = false;
};

} // namespace korvo
