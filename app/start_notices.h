#pragma once
// What the start found wrong with what is kept on this computer, told in the
// window once the main page is up (the console alone reaches nobody).

namespace korvo {

// Shows a snackbar for each thing found since the last call: the deployment
// file was refused or could not be read (which file, and why), the protection key
// had to be replaced (the sign-in is gone), part of the store could not be read,
// and every notice posted to usernotices (utils/user_notices.h), also those
// posted later in the run, as they come. Each is told once.
void showStartNotices();

} // namespace korvo
