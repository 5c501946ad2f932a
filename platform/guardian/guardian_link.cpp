// The guardian's messages and the cover option's value.
#include "platform/guardian/guardian_link.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Signs, spaces and upper-case hex digits are refused. The limit of ten digits holds the sum
// within 40 bits even in base 16, so a 64-bit unsigned long cannot wrap before it is compared with
// `largest`. In base 16, "1f" gives 1, then 1 * 16 + 15 = 31. `value` may have been changed even
// when the result is false.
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

// Both the length given to a new board and the exact length IsBoard demands, so the guardian and
// its child must agree on it.
constexpr off_t kBoardSize = 4096;

bool IsPacketSocket(int fd) {
    struct stat info {};
    int type = 0;
    socklen_t size = sizeof type;
    return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode) && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
           type == SOCK_SEQPACKET;
}

// A memfd counts as a regular file to fstat. Only type and size are compared, not the content.
bool IsBoard(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == kBoardSize;
}

// The text's colon-separated fields, exactly `count` of them.
bool SplitFields(const std::string& text, std::string* fields, int count) {
    std::size_t start = 0;
    for (int i = 0; i < count; ++i) {
        std::size_t colon = text.find(':', start);
        // A colon must follow every field but the last, and none may follow that one. With a count
        // of 3, "5:6" fails at the second field and "5:6:7:8" at the third.
        if ((colon == std::string::npos) != (i == count - 1)) return false;
        fields[i] = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // After the last field npos + 1 wraps to 0, which is harmless because the loop ends there.
        start = colon + 1;
    }
    return true;
}

}  // namespace

bool MakeGuardianBoard(int& fd, GuardianBoard*& board) {
    fd = memfd_create("quorls-board", MFD_CLOEXEC);
    if (fd < 0) return false;
    // A new memfd is empty, and touching a mapping beyond the file's end raises SIGBUS, so the
    // length is set before anything is mapped.
    void* page = ftruncate(fd, kBoardSize) == 0
                     ? mmap(nullptr, kBoardSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    if (page == MAP_FAILED) {
        close(fd);
        // GuardedChild closes any descriptor that is not negative, so a closed number must not
        // stay behind.
        fd = -1;
        return false;
    }
    // Constructing in place starts the atomics at their defaults: no beats, and the lock flag
    // unknown.
    board = new (page) GuardianBoard;
    return true;
}

GuardianBoard* MapGuardianBoard(int fd) {
    // MAP_SHARED lets stores made here reach the other process; a private mapping would keep them
    // to itself.
    void* page = mmap(nullptr, kBoardSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The guardian made the board: its atomics are already there.
    return page == MAP_FAILED ? nullptr : static_cast<GuardianBoard*>(page);
}

bool SendGuardianMessage(int fd, const GuardianMessage& message) {
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could
        // end the process.
        if (send(fd, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof message)) {
            return true;
        }
        if (errno != EINTR) return false;
    }
}

bool SendGuardianDamage(int fd, const std::vector<DamageRect>& rects, const std::vector<DamagePoint>& points,
                        uint8_t plane) {
    if (rects.size() > kMostDamageRects || points.size() > kMostDamagePoints) return false;
    GuardianMessage header;
    header.kind = GuardianMessage::Damaged;
    header.detail = plane;
    header.state = static_cast<uint32_t>(rects.size());
    header.x = static_cast<int32_t>(points.size());
    iovec parts[3] = {{&header, sizeof header},
                      {const_cast<DamageRect*>(rects.data()), rects.size() * sizeof(DamageRect)},
                      {const_cast<DamagePoint*>(points.data()), points.size() * sizeof(DamagePoint)}};
    msghdr record{};
    record.msg_iov = parts;
    record.msg_iovlen = 3;
    std::size_t size = sizeof header + parts[1].iov_len + parts[2].iov_len;
    for (;;) {
        if (sendmsg(fd, &record, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(size)) return true;
        if (errno != EINTR) return false;
    }
}

int ReceiveGuardianMessage(int fd, GuardianMessage& message, std::vector<uint8_t>* payload) {
    // One byte more than a record may have: a longer one shows as too long instead of being cut to size.
    unsigned char small[sizeof(GuardianMessage) + 1];
    // Static storage keeps some 64 KB off the stack, and one buffer per thread keeps concurrent
    // readers apart.
    static thread_local unsigned char large[kLargestGuardianRecord + 1];
    unsigned char* buffer = payload != nullptr ? large : small;
    std::size_t room = payload != nullptr ? sizeof large : sizeof small;
    ssize_t got = -1;
    // Allows a single retry after ECONNRESET: the exchange yields false the first time and true
    // from then on, so a second reset ends the loop as a failure.
    bool reset = false;
    // An end that closed with input unread is reported first, once, ahead of what it sent before it went.
    do got = recv(fd, buffer, room, MSG_DONTWAIT);
    while (got < 0 && (errno == EINTR || (errno == ECONNRESET && !std::exchange(reset, true))));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // Catches errors, an end of stream (0) and short records alike. The cast keeps the comparison
    // signed; against an unsigned size, -1 would pass as a huge length.
    if (got < static_cast<ssize_t>(sizeof message)) return -1;
    std::memcpy(&message, buffer, sizeof message);
    std::size_t extra = static_cast<std::size_t>(got) - sizeof message;
    // Kinds of both directions pass here; refusing those that come from the wrong side is left to
    // the caller, as GuardedChild::ReadMessages does with input.
    if (message.kind < GuardianMessage::KeyDown || message.kind > GuardianMessage::Damaged) return -1;
    if (message.kind != GuardianMessage::Damaged) return extra == 0 ? 1 : -1;
    // The counts come from the other process, so each is bounded before it is multiplied, and `x`
    // is tested for a negative value before its cast. The bytes behind the header must then match
    // the counts exactly.
    if (payload == nullptr || message.state > kMostDamageRects || message.x < 0 ||
        static_cast<std::size_t>(message.x) > kMostDamagePoints ||
        extra != message.state * sizeof(DamageRect) + static_cast<std::size_t>(message.x) * sizeof(DamagePoint)) {
        return -1;
    }
    // Only a Damaged message refills the payload; after other kinds it still holds what an earlier
    // one left.
    payload->assign(buffer + sizeof message, buffer + sizeof message + extra);
    return 1;
}

void DecodeGuardianDamage(const GuardianMessage& message, const std::vector<uint8_t>& payload,
                          std::vector<DamageRect>& rects, std::vector<DamagePoint>& points) {
    // The sizes are taken from the message before the payload is compared, so this relies on the
    // limits ReceiveGuardianMessage has enforced. A payload of another length yields two empty
    // lists.
    rects.resize(message.state);
    points.resize(static_cast<std::size_t>(message.x));
    std::size_t rectBytes = rects.size() * sizeof(DamageRect);
    if (payload.size() != rectBytes + points.size() * sizeof(DamagePoint)) {
        rects.clear();
        points.clear();
        return;
    }
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!rects.empty()) std::memcpy(rects.data(), payload.data(), rectBytes);
    if (!points.empty()) std::memcpy(points.data(), payload.data() + rectBytes, points.size() * sizeof(DamagePoint));
}

std::string FormatCoverLink(const CoverLink& link) {
    char text[64];
    // Lower-case %lx matches the only hex letters ParseNumber takes. Sockets 5 and 6 with ids 0x2a
    // and 0x1f give "5:6:2a:1f".
    std::snprintf(text, sizeof text, "%d:%d:%lx:%lx", link.socket, link.board, link.cover, link.picture);
    return text;
}

bool ParseCoverLink(const std::string& text, CoverLink& link) {
    std::string fields[4];
    if (!SplitFields(text, fields, 4)) return false;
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
    // Well-formed numbers may still name closed or unrelated descriptors, so what stands behind
    // them is examined before `link` is written; on failure the caller's link stays unchanged.
    if (!IsPacketSocket(static_cast<int>(fd)) || !IsBoard(static_cast<int>(board))) return false;
    link = {static_cast<int>(fd), static_cast<int>(board), cover, picture};
    return true;
}

std::string FormatSharedCoverLink(const SharedCoverLink& link) {
    return std::to_string(link.socket) + ":" + std::to_string(link.board) + ":" + std::to_string(link.screen);
}

bool ParseSharedCoverLink(const std::string& text, SharedCoverLink& link) {
    std::string fields[3];
    if (!SplitFields(text, fields, 3)) return false;
    unsigned long fds[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Descriptors 0 to 2 are the standard streams and are never accepted as part of a link.
        if (!ParseNumber(fields[i], 10, 1023, fds[i]) || fds[i] < 3) return false;
    }
    // Each role needs its own descriptor: "5:6:5" is refused although every number is in range.
    if (fds[0] == fds[1] || fds[0] == fds[2] || fds[1] == fds[2]) return false;
    struct stat screen {};
    // The screen need only be a regular file here; unlike the board's, its size is not compared.
    if (!IsPacketSocket(static_cast<int>(fds[0])) || !IsBoard(static_cast<int>(fds[1])) ||
        fstat(static_cast<int>(fds[2]), &screen) != 0 || !S_ISREG(screen.st_mode)) {
        return false;
    }
    link = {static_cast<int>(fds[0]), static_cast<int>(fds[1]), static_cast<int>(fds[2])};
    return true;
}

}  // namespace platform
