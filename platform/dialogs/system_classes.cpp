// Registers the platform's own window classes at the start of every desktop:
// the controls and the dialog class; system menus of an earlier desktop go.
#include "platform/dialogs/system_classes.h"

#include "platform/dialogs/controls.h"
#include "platform/dialogs/dialog_manager.h"

namespace platform {

void InstallSystemClasses() {
    RegisterStaticClass();
    RegisterEditClass();
    RegisterButtonClass();
    RegisterScrollBarClass();
    RegisterDialogClass();
    ResetSystemMenus();
}

}  // namespace platform
