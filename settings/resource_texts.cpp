// Copies the module's string table into the text buffers.
#include "settings/resource_texts.h"

#include "shell/module_values.h"

// Keeps one shared set of text buffers that the settings, password and shell code read instead of
// loading strings themselves. The buffers are empty until LoadResourceTexts has run, so it must
// come before LoadSettings or any other use of a section, key or file name.
ResourceTextBuffers Texts = {};

// Each sizeof measures an array member, so the limit follows the buffer's declared size. Turning a
// member into a pointer would break that.
void LoadResourceTexts() {
    LoadString(Shared.InstanceHandle, IDS_SECTION_NAME, Texts.SectionName, sizeof Texts.SectionName);
    LoadString(Shared.InstanceHandle, IDS_PROTECTED_KEY, Texts.ProtectedKey, sizeof Texts.ProtectedKey);
    LoadString(Shared.InstanceHandle, IDS_PASSWORD_FILE, Texts.PasswordFile, sizeof Texts.PasswordFile);
    LoadString(Shared.InstanceHandle, IDS_PASSWORD_SECTION, Texts.PasswordSection, sizeof Texts.PasswordSection);
    LoadString(Shared.InstanceHandle, IDS_PASSWORD_KEY, Texts.PasswordKey, sizeof Texts.PasswordKey);
    LoadString(Shared.InstanceHandle, IDS_MISMATCH, Texts.MismatchMessage, sizeof Texts.MismatchMessage);
    LoadString(Shared.InstanceHandle, IDS_CHANGE_CAPTION, Texts.ChangeCaption, sizeof Texts.ChangeCaption);
    LoadString(Shared.InstanceHandle, IDS_WRONG_OLD, Texts.WrongOldMessage, sizeof Texts.WrongOldMessage);
    LoadString(Shared.InstanceHandle, IDS_HELP_FILE, Texts.HelpFile, sizeof Texts.HelpFile);
    LoadString(Shared.InstanceHandle, IDS_HELP_FAILED, Texts.HelpFailedMessage, sizeof Texts.HelpFailedMessage);
}
