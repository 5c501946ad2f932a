// Keeps typed and stored passwords off the disk: a process of the program
// writes no core file, cannot be read by a debugger of the same user, and
// keeps the memory where the module holds passwords out of swap.
#pragma once

namespace platform {

// Called first in main, before any password can be read or typed.
void KeepSecretsOffTheDisk();

// Called by the process that runs the module, before it starts: the module keeps passwords in its own
// static state and in buffers on the stack of its dialog procedures, and both stay in memory. Best
// effort: past the user's limit of locked memory nothing is locked, and the run goes on.
void LockSecretsInMemory();

// While one lives, the process's own /proc entries are open to the user's programs again (still without
// a core file): the desktop portal reads them to tell a sandboxed caller from the host's, and refuses a
// caller it cannot read. Only for a guardian that has read and been typed no secret yet.
class OpenToThePortal {
public:
    OpenToThePortal();
    ~OpenToThePortal();
    OpenToThePortal(const OpenToThePortal&) = delete;
    OpenToThePortal& operator=(const OpenToThePortal&) = delete;
};

}  // namespace platform
