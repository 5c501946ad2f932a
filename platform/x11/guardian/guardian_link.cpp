// The guardian's messages and the cover option's value.
#include "platform/x11/guardian/guardian_link.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Accepts bare digits alone, lowercase for hex as %lx prints them, so a sign, a space or a 0x
// prefix fails. In base 16, "1f" goes 1, then 1 * 16 + 15 = 31. The ten-digit cap keeps a 64-bit
// value from wrapping before it is compared with largest.
bool ParseNumber(const std::string& text, int base, unsigned long largest, unsigned long& value) {
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return false;
        value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    }
    return value <= largest;
}

constexpr off_t kBoardSize = 4096;

}  // namespace

bool MakeGuardianBoard(int& fd, GuardianBoard*& board) {
    fd = memfd_create("quorls-board", MFD_CLOEXEC);
    if (fd < 0) return false;
    // A new memfd is empty, and touching a mapping past a file's end raises SIGBUS, so it gets its
    // size first.
    void* page = ftruncate(fd, kBoardSize) == 0
                     ? mmap(nullptr, kBoardSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    if (page == MAP_FAILED) {
        close(fd);
        fd = -1;
        return false;
    }
    // Constructing in place sets the starting values; the zeroed page alone would read as locked =
    // 0 instead of kLockUnknown.
    board = new (page) GuardianBoard;
    return true;
}

GuardianBoard* MapGuardianBoard(int fd) {
    void* page = mmap(nullptr, kBoardSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The guardian made the board: its atomics are already there.
    return page == MAP_FAILED ? nullptr : static_cast<GuardianBoard*>(page);
}

bool SendGuardianMessage(int fd, const GuardianMessage& message) {
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, where SIGPIPE would by default end
        // the process.
        if (send(fd, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof message)) {
            return true;
        }
        if (errno != EINTR) return false;
    }
}

int ReceiveGuardianMessage(int fd, GuardianMessage& message) {
    // One byte more than a message: a longer record shows as too long instead of being cut to size.
    unsigned char buffer[sizeof(GuardianMessage) + 1];
    ssize_t got = -1;
    do got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // Covers a closed peer (0 bytes), a short or overlong record and any other receive error.
    if (got != static_cast<ssize_t>(sizeof message)) return -1;
    std::memcpy(&message, buffer, sizeof message);
    return message.kind >= GuardianMessage::KeyDown && message.kind <= GuardianMessage::Closed ? 1 : -1;
}

// Two ints of up to 11 characters, two ids of up to 16 hex digits, three colons and the terminator
// make 58 bytes, so 64 is enough.
std::string FormatCoverLink(const CoverLink& link) {
    char text[64];
    std::snprintf(text, sizeof text, "%d:%d:%lx:%lx", link.socket, link.board, link.cover, link.picture);
    return text;
}

bool ParseCoverLink(const std::string& text, CoverLink& link) {
    std::string fields[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t colon = text.find(':', start);
        // The first three fields must end in a colon and the fourth must not: "5:6:a" fails at i =
        // 2, "5:6:a:b:c" at i = 3.
        if ((colon == std::string::npos) != (i == 3)) return false;
        fields[i] = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        start = colon + 1;
    }
    unsigned long fd = 0;
    unsigned long board = 0;
    unsigned long cover = 0;
    unsigned long picture = 0;
    // X resource ids have 29 bits; 0 names nothing.
    if (!ParseNumber(fields[0], 10, 1023, fd) || fd < 3 || !ParseNumber(fields[1], 10, 1023, board) || board < 3 ||
        board == fd || !ParseNumber(fields[2], 16, 0x1FFFFFFFul, cover) || cover == 0 ||
        !ParseNumber(fields[3], 16, 0x1FFFFFFFul, picture) || picture == 0) {
        return false;
    }
    struct stat info {};
    int type = 0;
    socklen_t size = sizeof type;
    // A number that parses may still name no open descriptor, which fstat reports, or a socket
    // that doesn't keep record boundaries.
    if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET) {
        return false;
    }
    struct stat boardInfo {};
    // A memfd counts as a regular file. The exact size matters because MapGuardianBoard maps
    // kBoardSize bytes without checking again.
    if (fstat(static_cast<int>(board), &boardInfo) != 0 || !S_ISREG(boardInfo.st_mode) ||
        boardInfo.st_size != kBoardSize) {
        return false;
    }
    // Assigned only after every check, so a false return leaves the caller's link as it was.
    link = {static_cast<int>(fd), static_cast<int>(board), cover, picture};
    return true;
}

}  // namespace platform
