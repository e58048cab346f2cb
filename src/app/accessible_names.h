#pragma once
// The names under which assistive technology (a screen reader) announces the window's controls.
// A control's name is its caption without the padding and the trailing " :" that the window
// shows; a control without a caption (a field, a slider, the image buttons, the panes) is named
// after the caption beside it. Where several controls share a caption ("Hide", "Clear", "Open"),
// their description names the row they act on.

#include <string_view>

#include "app/toolkit.h"

namespace corvane {

// "      Red key :" gives "Red key"; "Hide" stays "Hide".
std::string_view AccessibleNameOf(std::string_view caption);

// Gives every control of the main window its name and description. The names belong to the
// control numbers, so this may run before the controls exist, and controls created again keep
// them.
void NameControls(Toolkit& toolkit);

}  // namespace corvane
