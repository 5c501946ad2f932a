// Signs of life and the lock flag on the board.
#include "platform/guardian/module_board.h"

#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

constexpr uint32_t kLockCheckEveryMs = 5000;          // without a watch: how soon the guardian learns of a change
constexpr uint32_t kWatchedLockCheckEveryMs = 60000;  // with one: in case the watch itself went (its folder moved)
constexpr uint32_t kLongestWaitMs = 2000;             // a sign of life at least this often, well inside the guardian's patience

}  // namespace

ModuleBoard::ModuleBoard(GuardianBoard* board, std::function<bool()> locked, int changes)
    : board_(board), locked_(std::move(locked)), changes_(changes) {
    // Alive from the start; the lock flag follows once the profile can be read.
    board_->beats.fetch_add(1, std::memory_order_relaxed);
}

int ModuleBoard::Beat(uint32_t now) {
    board_->beats.fetch_add(1, std::memory_order_relaxed);
    uint32_t every = changes_ >= 0 ? kWatchedLockCheckEveryMs : kLockCheckEveryMs;
    if (!checked_ || now - lastCheck_ >= every) {
        // Kept current: the guardian judges an unexpected end by it.
        board_->locked.store(locked_ && locked_() ? 1 : 0, std::memory_order_relaxed);
        checked_ = true;
        lastCheck_ = now;
    }
    return static_cast<int>(std::min(kLongestWaitMs, every - (now - lastCheck_)));
}

void ModuleBoard::NoteChange() {
    char drained[4096];
    while (read(changes_, drained, sizeof drained) > 0) {
    }
    checked_ = false;
}

}  // namespace platform
