// The link between the guardian of a protected saver and the module process
// it starts: fixed-size records over a SOCK_SEQPACKET socket pair, so each
// arrives whole or not at all, and the hidden option that tells the module
// process where its cover, its picture and its end of the socket are.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct GuardianMessage {
    // Guardian to module: the X input the guardian's grab receives. Module to guardian: the rest.
    enum Kind : uint8_t { KeyDown = 1, KeyUp, ButtonDown, ButtonUp, PointerMove, Alive, Closed };
    uint8_t kind = 0;
    uint8_t detail = 0;  // X key code or button number
    uint8_t locked = 0;  // Alive: the module's lock flag is on (1), off (0) or not read yet (kLockUnknown)
    uint8_t unused = 0;
    uint32_t state = 0;  // X modifier and button state
    int32_t x = 0;       // pointer position on the root
    int32_t y = 0;
};
static_assert(sizeof(GuardianMessage) == 16);
constexpr uint8_t kLockUnknown = 2;

inline bool IsInputMessage(uint8_t kind) { return kind >= GuardianMessage::KeyDown && kind <= GuardianMessage::PointerMove; }

// Never blocks: a message the other end has no room for is dropped.
bool SendGuardianMessage(int fd, const GuardianMessage& message);
// 1: a message; 0: none waiting; -1: the other end closed, or sent something that is not a message.
int ReceiveGuardianMessage(int fd, GuardianMessage& message);

constexpr const char* kInsideCoverOption = "--inside-cover";

struct CoverLink {
    int socket = -1;
    unsigned long cover = 0;    // the guardian's cover window
    unsigned long picture = 0;  // pixmap of the screen captured at start
};

// "FD:COVER:PICTURE", ids in hexadecimal.
std::string FormatCoverLink(const CoverLink& link);
// False unless the text is one FormatCoverLink makes and the descriptor is a packet socket.
bool ParseCoverLink(const std::string& text, CoverLink& link);

}  // namespace platform
