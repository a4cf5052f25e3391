#pragma once
// The installed program's name on the desktop. Its menu entry, icons and
// metainfo are installed under this name (cmake/Install.cmake), and the window
// carries it, so the shell matches the window to the entry.

namespace sardel::platform {

inline constexpr const char kDesktopId[] = "com.korvo.KorvoDesktop";

} // namespace sardel::platform
