// Everything one desktop session holds, in one place so a reset is total.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/dc_table.h"
#include "platform/core/message_queue.h"
#include "platform/module.h"
#include "platform/core/timers.h"
#include "platform/core/window_manager.h"

namespace platform {

struct HookEntry {
    HOOKPROC procedure = nullptr;
    HHOOK previous = 0;
    bool installed = false;
};

struct DesktopState {
    std::unique_ptr<Backend> backend;
    std::vector<const ModuleDefinition*> modules;  // instance handle = index + 1
    WindowTable windows;
    MessageQueueState queue;
    TimerTable timers;
    DcTable dcs;
    std::vector<HookEntry> hooks;  // hook handle = index + 1
    HHOOK topHook = 0;
    std::vector<std::string> registeredMessages;  // message number = 0xC000 + index
    std::vector<const IconEntry*> icons;          // module icons loaded, HICON = 0x2000 + index
    std::function<void()> lastWindowClosed;
    bool previousInstanceRunning = false;
};

// The one desktop; the pointer is constant so the hot pixel calls reach it without a guard.
extern DesktopState* const desktopState;
inline DesktopState& State() { return *desktopState; }

}  // namespace platform
