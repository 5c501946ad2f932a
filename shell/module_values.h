// Values every part of the module shares for the whole run: the instance,
// the saver window, the help message and the hook chain link.
#pragma once

#include "platform/api.h"

struct ModuleValues {
    HINSTANCE InstanceHandle;  // set first thing by SaverMain; texts, icons and templates load from it
    HWND MainWindow;           // the saver window, null in configuration mode
    UINT HelpMessage;          // registered under SectionName; 0 when registration failed
    HHOOK PreviousHook;        // what installing the help hook handed back, passed on by the hook
};

extern ModuleValues Shared;
