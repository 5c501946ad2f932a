// The module's entry: picks the run mode from the command line, runs the
// full-screen saver or the configuration dialog, and undoes its registrations.
#pragma once

#include "platform/api.h"

struct SaverMainState {
    PENAPPPROC PenEntry;     // RegisterPenApp of the pen extension, null when absent
    HOOKPROC HookInstance;   // procedure instance of the installed help hook, null when none
};

extern SaverMainState SaverShell;

enum class RunMode { Saver, ConfigureOwned, ConfigureAlone };

// The whole command line selects the mode: "/s", "-s", "s" save, "/c", "-c", "c" configure
// owned by the active window, anything else (also "/s 123") configures without an owner.
RunMode SelectRunMode(LPCSTR commandLine);

int16_t SaverMain(HINSTANCE instance, HINSTANCE previousInstance, LPCSTR commandLine, int16_t showState);
BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE previousInstance);
int16_t RunConfigureDialog(HINSTANCE instance, BOOL withOwner);
// Called before the configuration dialog shows; FALSE would suppress it.
BOOL PrepareConfigureDialog(HINSTANCE instance);
