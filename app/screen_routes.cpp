// The makers of the named routes. They are registered when the library loads,
// so the program and every test that links the screens find them without a
// start-up step of their own.

#include "app/main_page.h"
#include "pages/auth/login_widget.h"
#include "pages/error_vin/error_vin_screen.h"
#include "sardel/ui/navigator.h"
#include "utils/routes.h"

namespace korvo {
namespace {

[[maybe_unused]] const bool kRoutesRegistered = [] {
    sardel::Navigator::setRoute(route::kFrame, [] { return new MainPage; });
    sardel::Navigator::setRoute(route::kIncorrectVin, [] { return new ErrorVinScreen; });
    sardel::Navigator::setRoute(route::kSignInThenFrame, [] {
        return new LoginWidget([] {
            if (sardel::Navigator *root = sardel::Navigator::root())
                root->pushNamedAndRemoveAll(route::kFrame);
        });
    });
    return true;
}();

} // namespace
} // namespace korvo
