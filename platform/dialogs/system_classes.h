// The platform's own window classes: the four controls and the dialog class.
#pragma once

namespace platform {

// Registers them on the desktop just started; system menus of an earlier desktop go.
void InstallSystemClasses();

}  // namespace platform
