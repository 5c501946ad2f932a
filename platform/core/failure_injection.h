// Lets tests make a platform operation fail once, to exercise the module's
// failure paths.
#pragma once

namespace platform {

enum class Operation { MakeProcInstance, RegisterClass, CreateWindow, RegisterWindowMessage, DialogBox, WinHelp, Count };

void FailNext(Operation operation);
// True (once) when a failure of this operation was asked for.
bool ShouldFail(Operation operation);
void ClearInjectedFailures();

}  // namespace platform
