#pragma once
// Which of Qt's display platforms can really show the window. Qt aborts with a plugin error when
// none of the platforms it tries can connect; this tries the connections first (the X server with
// its authority, the Wayland compositor's socket), so that an unusable display gets a plain line
// instead, and Qt is then told to try only the platforms that answered.

#include <optional>
#include <string>

namespace corvane {

// The platform list for Qt's -platform option ("xcb", "wayland;xcb", or a platform chosen by
// hand that needs no display, such as offscreen, with its arguments), from QT_QPA_PLATFORM and the
// session; nothing when no platform that would be tried can show a window.
std::optional<std::string> UsableDisplayPlatforms();

}  // namespace corvane
