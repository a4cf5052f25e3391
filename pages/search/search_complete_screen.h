#pragma once
// The view once a lookup has ended: "Vehicle Found", the make's logo and
// "Congratulations! It's a" with the vehicle's name; 3 seconds later the
// vehicle preview (or the sign-up screen) takes the searching screen's place.
// Without a vehicle it says that nothing was found and offers the way back.

#include "sardel/ui/view.h"

#include <QPointer>

namespace sardel {
class NetworkImage;
}

namespace korvo {

class AppProvider;

class SearchCompleteScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchCompleteScreen)

public:
    explicit SearchCompleteScreen(AppProvider &app, QWidget *parent = nullptr);

    // Replaces the searching screen with the vehicle preview, or with the
    // sign-up screen when no e-mail is stored, the device is online and the
    // vehicle is not the sample. Nothing without a vehicle on show.
    void navigate(AppProvider &app);

    // Whether the 3-second step is still to come.
    bool isTimerPending() const { return m_timerPending; }

    static constexpr int kDelayMs = 3000;

protected:
    QWidget *build() override;

private:
    struct Steps;
    friend struct Steps;
    void startTimer();
    QWidget *buildFound();
    QWidget *buildNothingFound();

    AppProvider &m_app;
    bool m_timerPending = false;
    // The step came while there was no vehicle: it comes again once one shows.
    bool m_waitingForVehicle = false;
    // The step came while the searching screen was covered: it comes again
    // when the stack changes.
    QMetaObject::Connection m_waitingForTop;
    sardel::NetworkImage *m_logo;
};

} // namespace korvo
