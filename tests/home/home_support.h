#pragma once
// Shared ground of the home-page tests: the app frame on its page 0 in an
// application root with its screen stack, overlay, snackbars and toasts; the
// English texts; a manual clock; the back end and the middleware as loopback
// stand-ins that never answer unless a test scripts them.

#include "app/main_page.h"
#include "pages/home.h"
#include "pages/search/license_form.h"
#include "pages/search/search_screen.h"
#include "pages/search/vin_form.h"
#include "pages/search/vin_text_field.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/support/app_fixture.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"
#include "utils/preferences.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace korvo::test {

inline QString q(const char *text)
{
    return QString::fromUtf8(text);
}

inline Answer never()
{
    Answer a;
    a.hang = true;
    return a;
}

class HomeTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Nothing answers unless a test says so: a started lookup stays running.
        backend.setFallback(never());
        middleware.setFallback(never());
        pointDeploymentAt(StandIns{&backend, &middleware});
        freshState();
    }

    // No window, a new shared state, English: for each row of a table.
    void freshState()
    {
        net::cancelPendingRequests();
        root.reset();
        sardel::Translations::instance().setLocale({q("en"), q("US")});
        QApplication::setLayoutDirection(Qt::LeftToRight);
        resetSharedState();
        backend.clear();
        middleware.clear();
    }

    // The frame with the home page, in a window that has the keyboard.
    void open(bool arabic = false)
    {
        if (arabic) {
            sardel::Translations::instance().setLocale({q("ar"), q("AR")});
            QApplication::setLayoutDirection(Qt::RightToLeft);
        }
        sardel::AppRootSettings settings;
        settings.routes.emplace_back(q("/"), [] { return new MainPage(); });
        root = std::make_unique<sardel::AppRoot>(settings);
        root->resize(1280, 1000);
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        settle();
    }

    // Lets a burst of changes rebuild the screens.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Resizes the window as the user does and lets the screens follow.
    void resizeWindow(int width, int height)
    {
        root->resize(width, height);
        settle();
    }
    // Where a widget shows, in the window's coordinates.
    QRect placeInWindow(const QWidget *widget) const
    {
        return QRect(widget->mapTo(root.get(), QPoint(0, 0)), widget->size());
    }

    QWidget *screen() const { return navigator()->currentScreen(); }
    bool searching() const { return qobject_cast<SearchScreen *>(screen()) != nullptr; }
    MainPage *frame() const { return root->findChild<MainPage *>(); }
    Home *home() const { return frame() ? frame()->findChild<Home *>() : nullptr; }
    VinForm *vinForm() const { return home() ? home()->vinForm() : nullptr; }
    LicenseForm *licenseForm() const { return home() ? home()->licenseForm() : nullptr; }
    VinTextField *vinField() const { return vinForm() ? vinForm()->vinTextField() : nullptr; }

    template<class T = QWidget>
    T *find(const char *name) const
    {
        return home() ? home()->findChild<T *>(q(name)) : nullptr;
    }
    // The text of a label of the page, or "<none>" when it is not on show.
    QString textOf(const char *name) const
    {
        auto *label = find<QLabel>(name);
        return label && label->isVisibleTo(home()) ? label->text() : q("<none>");
    }

    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    void click(const char *name) { click(find(name)); }
    // A widget of the window by its name, on whatever screen or layer it is.
    template<class T = QWidget>
    T *anywhere(const char *name) const
    {
        return root->findChild<T *>(q(name));
    }
    void tapAnywhere(const char *name)
    {
        auto *widget = anywhere(name);
        ASSERT_NE(widget, nullptr) << name;
        click(widget);
    }

    // Types into a field as the user does, one key at a time.
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
        settle();
    }
    void typeVin(const QString &text) { type(vinForm()->field(), text); }
    void checkVin()
    {
        ASSERT_NE(find("checkVinButton"), nullptr);
        click(find("checkVinButton"));
    }

    std::size_t requestsTo(const StandIn &service, const QByteArray &prefix) const
    {
        std::size_t n = 0;
        for (const RecordedRequest &request : service.requests())
            n += request.target.startsWith(prefix) ? 1 : 0;
        return n;
    }

    StandIn backend;
    StandIn middleware;
};

} // namespace korvo::test
