// The link between the guardian of a protected saver and the module process
// it starts: records over a SOCK_SEQPACKET socket pair, so each arrives whole
// or not at all; a shared page for the module's signs of life; and the hidden
// options that tell the module process where its cover, its picture (or its
// shared screen), its board and its end of the socket are.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct GuardianMessage {
    // Guardian to module: the input the guardian receives, and first of all the lock's terms (LockTerms,
    // which alone reads them). Module to guardian: that it closed, and (on a shared screen) what it
    // changed there, which a payload behind the message lists.
    enum Kind : uint8_t { KeyDown = 1, KeyUp, ButtonDown, ButtonUp, PointerMove, Closed, Damaged, Terms };
    uint8_t kind = 0;
    uint8_t detail = 0;     // X: key code or button number. Shared screen: virtual key, or button 1-3. Damaged: plane
    uint8_t character = 0;  // shared screen: the Latin-1 byte the key types, 0 for none
    uint8_t unused = 0;
    uint32_t state = 0;  // X: modifier and button state. Shared screen: kShared* bits. Damaged: rectangles
    int32_t x = 0;       // pointer position on the screen. Damaged: points
    int32_t y = 0;
};
static_assert(sizeof(GuardianMessage) == 16);

// Modifiers of a key on a shared screen.
constexpr uint32_t kSharedShift = 1;
constexpr uint32_t kSharedCtrl = 2;
constexpr uint32_t kSharedAlt = 4;

// What a Damaged message's payload lists, in screen pixels: rectangles (half-open), then single points.
struct DamageRect {
    int16_t left, top, right, bottom;
};
struct DamagePoint {
    int16_t x, y;
};
// A record's largest size, and so how much one Damaged message lists at most.
constexpr std::size_t kLargestGuardianRecord = 65536;
constexpr std::size_t kMostDamageRects = 256;
constexpr std::size_t kMostDamagePoints =
    (kLargestGuardianRecord - sizeof(GuardianMessage) - kMostDamageRects * sizeof(DamageRect)) / sizeof(DamagePoint);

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
// One Damaged message for the shared screen's plane; false when the lists are longer than one carries, or the
// other end has no room.
bool SendGuardianDamage(int fd, const std::vector<DamageRect>& rects, const std::vector<DamagePoint>& points,
                        uint8_t plane = 0);
// 1: a message; 0: none waiting; -1: the other end closed, or sent something that is not a message.
// Without a payload to fill, a message with one is not a message.
int ReceiveGuardianMessage(int fd, GuardianMessage& message, std::vector<uint8_t>* payload = nullptr);
// The lists of a Damaged message as ReceiveGuardianMessage took it in.
void DecodeGuardianDamage(const GuardianMessage& message, const std::vector<uint8_t>& payload,
                          std::vector<DamageRect>& rects, std::vector<DamagePoint>& points);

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

// A guardian that shares the module's screen in memory (Wayland, where no client draws on another's surface).
constexpr const char* kInsideSharedCoverOption = "--inside-shared-cover";

struct SharedCoverLink {
    int socket = -1;
    int board = -1;
    int screen = -1;  // a SharedScreen's descriptor
};

// "SOCKET:BOARD:SCREEN", in decimal.
std::string FormatSharedCoverLink(const SharedCoverLink& link);
// False unless the text is one FormatSharedCoverLink makes, with a packet socket, a board and a file behind it.
bool ParseSharedCoverLink(const std::string& text, SharedCoverLink& link);

}  // namespace platform
