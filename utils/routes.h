#pragma once
// The screens the app state and the shared controls open by name (see
// sardel::Navigator::setRoute); the screens register their makers.

namespace korvo::route {

// The app frame, MainPage.
inline constexpr char kFrame[] = "frame";
// The incorrect-VIN screen, ErrorVinScreen.
inline constexpr char kIncorrectVin[] = "incorrect-vin";
// The sign-in screen that opens the frame alone once the user is signed in.
inline constexpr char kSignInThenFrame[] = "sign-in-then-frame";

} // namespace korvo::route
