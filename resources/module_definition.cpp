// The module's identity as the platform sees it: name, description, entry,
// exported procedures by ordinal, string table, icon and dialog templates.
#include "colony/lifecycle.h"
#include "password/change_password.h"
#include "password/prompt.h"
#include "platform/module.h"
#include "resources/resources.h"
#include "settings/configure_dialog.h"
#include "shell/help_hook.h"
#include "shell/saver_main.h"

namespace {

template <typename Procedure>
FARPROC Export(Procedure procedure) {
    return reinterpret_cast<FARPROC>(procedure);
}

const platform::StringEntry ModuleStrings[] = {
    {1000, "PWProtected"},
    {1001, "control.ini"},
    {1002, "ScreenSaver"},
    {1003, "Password"},
    {1004, "The values for the New and Old Passwords do not match.\n\nTry again."},
    {1005, "Change Password"},
    {1006, "The value for Old Password is not correct.\n\nCheck your screen-saver password, and then try again."},
    {1007, "Screen Saver.Quorls"},
    {1008, "Not enough memory to start Help.\n\nQuit one or more applications to increase available memory, and "
           "then try again."},
    {1009, "control.hlp"},
};

using Kind = platform::SettingOption::Kind;

// The eight colony settings, with the ranges the configuration dialog stores; the protection flag stays stored only.
const platform::SettingOption ModuleSettingOptions[] = {
    {"--red", "Red", Kind::Number, 0, 10, 1, "food weight of the red channel"},
    {"--green", "Green", Kind::Number, 0, 10, 1, "food weight of the green channel"},
    {"--blue", "Blue", Kind::Number, 0, 10, 1, "food weight of the blue channel"},
    {"--max-quorls", "MaxQuorls", Kind::Number, 0, 3000, 512, "population maximum"},
    {"--sustenance", "Sustenance", Kind::Number, 0, 4100, 512, "energy cost of living per tick"},
    {"--baby-level", "BabyLevel", Kind::Number, 0, 4100, 128, "energy a quorl must exceed to give birth"},
    {"--birth-color", "BirthColor", Kind::Flag, 0, 1, 1, "mark each birth with a dark green pixel"},
    {"--death-color", "DeathColor", Kind::Flag, 0, 1, 1, "mark each death with a dark red pixel"},
};

}  // namespace

const platform::ModuleDefinition& platform::HostedModule() {
    // Built on first use, so the exported procedure addresses are in place before anyone reads them.
    static const ExportEntry exports[] = {
        {"SCREENSAVERPROC", 1, Export(SCREENSAVERPROC)},
        {"SCREENSAVERCONFIGUREDIALOG", 2, Export(SCREENSAVERCONFIGUREDIALOG)},
        {"DLGCHANGEPASSWORD", 3, Export(DLGCHANGEPASSWORD)},
        {"DLGGETPASSWORD", 4, Export(DLGGETPASSWORD)},
        {"DLGINVALIDPASSWORD", 5, Export(DLGINVALIDPASSWORD)},
        {"HELPMESSAGEFILTERHOOKFUNCTION", 6, Export(HELPMESSAGEFILTERHOOKFUNCTION)},
        {"ABOUTDLGPROC", 7, Export(ABOUTDLGPROC)},
    };
    static const ModuleDefinition definition = {
        "QUORLS",
        "SCRNSAVE : Hungry quorls",
        SaverMain,
        exports,
        sizeof exports / sizeof exports[0],
        ModuleStrings,
        sizeof ModuleStrings / sizeof ModuleStrings[0],
        ModuleIcons,
        ModuleIconCount,
        ModuleDialogs,
        ModuleDialogCount,
        // A protected saver is a lock: the protection flag of this saver's section.
        "CONTROL.INI",
        "Screen Saver.Quorls",
        "PWProtected",
        // The stored password, where the password dialogs keep it.
        "CONTROL.INI",
        "ScreenSaver",
        "Password",
        "CONTROL.INI",
        "Screen Saver.Quorls",
        ModuleSettingOptions,
        sizeof ModuleSettingOptions / sizeof ModuleSettingOptions[0],
    };
    return definition;
}
