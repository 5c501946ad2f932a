// The link between the guardian of a protected saver and the module process
// it starts: fixed-size records over a SOCK_SEQPACKET socket pair, so each
// arrives whole or not at all; a shared page for the module's signs of life;
// and the hidden option that tells the module process where its cover, its
// picture, its board and its end of the socket are.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

struct GuardianMessage {
    // Guardian to module: the X input the guardian's grab receives. Module to guardian: that it closed.
    enum Kind : uint8_t { KeyDown = 1, KeyUp, ButtonDown, ButtonUp, PointerMove, Closed };
    uint8_t kind = 0;
    uint8_t detail = 0;  // X key code or button number
    uint8_t unused[2] = {};
    uint32_t state = 0;  // X modifier and button state
    int32_t x = 0;       // pointer position on the root
    int32_t y = 0;
};
static_assert(sizeof(GuardianMessage) == 16);

constexpr uint8_t kLockUnknown = 2;

// Written by the module and read by the guardian without a system call, so a quiet saver costs the
// guardian one wake-up every few seconds and the module none.
struct GuardianBoard {
    std::atomic<uint32_t> beats{0};             // the module's waits so far; 0 until it has joined the cover
    std::atomic<uint8_t> locked{kLockUnknown};  // the module's lock flag: 1, 0, or not read yet
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint8_t>::is_always_lock_free,
              "the board is shared between processes");

// A new board in memory of its own: its descriptor (close-on-exec) and its mapping; false when none can be made.
bool MakeGuardianBoard(int& fd, GuardianBoard*& board);
// The board behind a descriptor that ParseCoverLink took as one; nullptr when it cannot be mapped.
GuardianBoard* MapGuardianBoard(int fd);

inline bool IsInputMessage(uint8_t kind) { return kind >= GuardianMessage::KeyDown && kind <= GuardianMessage::PointerMove; }

// Never blocks: a message the other end has no room for is dropped.
bool SendGuardianMessage(int fd, const GuardianMessage& message);
// 1: a message; 0: none waiting; -1: the other end closed, or sent something that is not a message.
int ReceiveGuardianMessage(int fd, GuardianMessage& message);

constexpr const char* kInsideCoverOption = "--inside-cover";

struct CoverLink {
    int socket = -1;
    int board = -1;             // the GuardianBoard's descriptor
    unsigned long cover = 0;    // the guardian's cover window
    unsigned long picture = 0;  // pixmap of the screen captured at start
};

// "SOCKET:BOARD:COVER:PICTURE", ids in hexadecimal.
std::string FormatCoverLink(const CoverLink& link);
// False unless the text is one FormatCoverLink makes, the socket a packet socket and the board one MakeGuardianBoard made.
bool ParseCoverLink(const std::string& text, CoverLink& link);

}  // namespace platform
