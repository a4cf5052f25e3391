#pragma once
// The VIN field of the home page: the field in its white box with the help
// icon (or the clear icon once there is text), the character counter and the
// form's message under it; its validator, which hands its outcome to the form
// through two callbacks; the classic-vehicle question for 5 to 14 characters;
// and the help overlay on where to find a VIN.

#include "sardel/ui/view.h"

#include <QPointer>

#include <functional>

class QLineEdit;
class QToolButton;

namespace sardel {
class OverlayEntry;
}

namespace korvo {

class AppProvider;

class VinTextField final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VinTextField)

public:
    // `controller` is the form's field; it is placed into this field's box and
    // given the VIN input rules. The form keeps both across its rebuilds.
    VinTextField(QLineEdit *controller, std::function<void(bool)> setClassic,
                 std::function<void(const QString &)> setError, const QString &errorMessage,
                 QWidget *parent = nullptr);
    ~VinTextField() override;

    QLineEdit *controller() const { return m_controller; }
    // The white box around the field, where the help overlay hangs from.
    QWidget *fieldBox() const { return m_box; }
    QString errorMessage() const { return m_errorMessage; }
    // The form hands its message over at each of its builds.
    void setErrorMessage(const QString &message) { m_errorMessage = message; }

    // The field's validator: sets the form's message and classic flag by the
    // length of the text, and asks the classic question for 5 to 14 characters.
    void validate();

    bool isOverlayShown() const { return m_overlayShown; }
    // The help panel while the overlay shows.
    QWidget *overlayPanel() const;
    void toggleOverlay();

    void setIsVinEmpty(bool empty);
    void checkIsVinEmpty();
    void clearVin();

    static constexpr int kBoxHeight = 70;
    static constexpr int kPanelHeight = 300;
    static constexpr int kArrowSize = 30;

protected:
    QWidget *build() override;

private:
    // The classic-vehicle check: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    void onChanged(const QString &text);
    void createOverlayEntry();
    QWidget *buildHelpRow(const QString &text);
    void removeOverlay();

    AppProvider *m_app = nullptr;
    QLineEdit *m_controller;
    std::function<void(bool)> m_setClassic;
    std::function<void(const QString &)> m_setError;
    QString m_errorMessage;
    QWidget *m_box;
    QToolButton *m_icon;
    QPointer<sardel::OverlayEntry> m_overlayTint;
    QPointer<sardel::OverlayEntry> m_overlayEntry;
    bool m_overlayShown = false;
    bool m_isVinEmpty = true;
};

} // namespace korvo
