// The module process's side of the guardian's board: a sign of life at each wait, and its lock flag
// kept current, read again when a watch says it may have changed (or every few seconds without one).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/guardian/guardian_link.h"

namespace platform {

class ModuleBoard {
public:
    // board: mapped from the cover's link. locked: the module's lock flag. changes: readable when it may
    // have changed, -1 for none.
    ModuleBoard(GuardianBoard* board, std::function<bool()> locked, int changes);

    // A sign of life at `now` (ms of the platform clock); the ms until the next one is due.
    int Beat(uint32_t now);
    // The watch is readable: drains it, and the flag is read again at the next beat.
    void NoteChange();
    int Changes() const { return changes_; }

private:
    GuardianBoard* board_;
    std::function<bool()> locked_;
    int changes_;
    bool checked_ = false;
    uint32_t lastCheck_ = 0;
};

}  // namespace platform
