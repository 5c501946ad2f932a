// The guardian's messages and the cover option's value.
#include "platform/x11/guardian/guardian_link.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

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

}  // namespace

bool SendGuardianMessage(int fd, const GuardianMessage& message) {
    for (;;) {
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
    if (got != static_cast<ssize_t>(sizeof message)) return -1;
    std::memcpy(&message, buffer, sizeof message);
    return message.kind >= GuardianMessage::KeyDown && message.kind <= GuardianMessage::Closed ? 1 : -1;
}

std::string FormatCoverLink(const CoverLink& link) {
    char text[64];
    std::snprintf(text, sizeof text, "%d:%lx:%lx", link.socket, link.cover, link.picture);
    return text;
}

bool ParseCoverLink(const std::string& text, CoverLink& link) {
    std::size_t first = text.find(':');
    std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return false;
    unsigned long fd = 0;
    unsigned long cover = 0;
    unsigned long picture = 0;
    // X resource ids have 29 bits; 0 names nothing.
    if (!ParseNumber(text.substr(0, first), 10, 1023, fd) || fd < 3 ||
        !ParseNumber(text.substr(first + 1, second - first - 1), 16, 0x1FFFFFFFul, cover) || cover == 0 ||
        !ParseNumber(text.substr(second + 1), 16, 0x1FFFFFFFul, picture) || picture == 0) {
        return false;
    }
    struct stat info {};
    int type = 0;
    socklen_t size = sizeof type;
    if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET) {
        return false;
    }
    link = {static_cast<int>(fd), cover, picture};
    return true;
}

}  // namespace platform
