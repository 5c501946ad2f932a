// The link between the guardian and its module process: the cover options are
// taken only as the guardian writes them and only with a packet socket and a
// board (and a screen) behind them, a record of any other length than its kind
// has is refused, damage lists arrive whole, a module's last words are read
// even when it went with input unread, and what the module writes on its board
// the guardian reads there; the lock's terms arrive whole.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/guardian/guardian_link.h"
#include "platform/guardian/lock_terms.h"

namespace {

using platform::CoverLink;
using platform::DamagePoint;
using platform::DamageRect;
using platform::SharedCoverLink;
using platform::GuardianBoard;
using platform::GuardianMessage;

// Owns both ends of a connected socket pair. A test that closes an end itself must set it to -1,
// or the destructor closes that number a second time, when it may already belong to another
// descriptor.
struct Pair {
    explicit Pair(int type) { socketpair(AF_UNIX, type, 0, fds); }
    ~Pair() {
        for (int fd : fds) {
            if (fd >= 0) close(fd);
        }
    }
    int fds[2] = {-1, -1};
};

TEST(GuardianLink, TheCoverOptionIsTakenOnlyAsTheGuardianWritesIt) {
    // A packet socket keeps the bounds of each record, which a stream does not, and the length
    // checks on messages rest on that.
    Pair packets(SOCK_SEQPACKET);
    Pair stream(SOCK_STREAM);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    int boardFd = -1;
    GuardianBoard* board = nullptr;
    ASSERT_TRUE(platform::MakeGuardianBoard(boardFd, board));
    // An open file of no length that was never made a board, to show that being a valid descriptor
    // is not enough.
    int otherFile = memfd_create("not-a-board", MFD_CLOEXEC);
    ASSERT_GE(otherFile, 0);
    // The prefix shared by the good cases: socket, then board, both in decimal. The two numbers
    // that follow are in hexadecimal without 0x, as the formatted text below shows.
    std::string fd = std::to_string(packets.fds[1]) + ":" + std::to_string(boardFd);
    ASSERT_EQ(platform::FormatCoverLink({packets.fds[1], boardFd, 0x200001, 0x200003}), fd + ":200001:200003");

    struct Case {
        std::string text;
        bool taken;
    };
    // Most refused cases spoil one part of a good text. The first ones put a wrong kind of
    // descriptor in the socket's or the board's place, and later ones leave a part out, add one,
    // or break the digits. The number after the board is taken at 1fffffff and refused at 0 and at
    // 20000000, so both edges of its range are covered.
    const std::vector<Case> cases = {
        {fd + ":200001:200003", true},
        {fd + ":1fffffff:1", true},
        {std::to_string(stream.fds[1]) + ":" + std::to_string(boardFd) + ":200001:200003", false},
        {std::to_string(pipeFds[0]) + ":" + std::to_string(boardFd) + ":200001:200003", false},
        {std::to_string(packets.fds[1]) + ":" + std::to_string(otherFile) + ":200001:200003", false},
        {std::to_string(packets.fds[1]) + ":" + std::to_string(pipeFds[0]) + ":200001:200003", false},
        {std::to_string(packets.fds[1]) + ":" + std::to_string(packets.fds[1]) + ":200001:200003", false},
        {std::to_string(packets.fds[1]) + ":200001:200003", false},
        {"1:" + std::to_string(boardFd) + ":200001:200003", false},
        {"999:" + std::to_string(boardFd) + ":200001:200003", false},
        {fd + ":0:200003", false},
        {fd + ":20000000:200003", false},
        {fd + ":200001", false},
        {fd + ":200001:200003:1", false},
        {fd + ":0x200001:200003", false},
        {fd + ":20000G:200003", false},
        {"-" + fd + ":200001:200003", false},
        {"", false},
    };
    for (const Case& c : cases) {
        CoverLink link;
        EXPECT_EQ(platform::ParseCoverLink(c.text, link), c.taken) << c.text;
        // The link is looked at only after a text was taken. What it holds after a refusal is not
        // settled here.
        if (c.taken) {
            EXPECT_EQ(link.socket, packets.fds[1]) << c.text;
            EXPECT_EQ(link.board, boardFd) << c.text;
        }
    }
    // The sockets are left to the destructors of the pairs, while these descriptors belong to the
    // test itself.
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(otherFile);
    close(boardFd);
}

TEST(GuardianLink, WhatTheModuleWritesOnItsBoardTheGuardianReads) {
    int fd = -1;
    GuardianBoard* guardian = nullptr;
    ASSERT_TRUE(platform::MakeGuardianBoard(fd, guardian));
    EXPECT_EQ(guardian->beats.load(), 0u);
    EXPECT_EQ(guardian->locked.load(), platform::kLockUnknown) << "a new board knows no lock flag yet";
    // A second mapping in the same process plays the module's side. The pointers must differ,
    // since with one mapping the loads below would succeed without any memory being shared.
    GuardianBoard* module = platform::MapGuardianBoard(fd);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(static_cast<void*>(module), static_cast<void*>(guardian)) << "two mappings of one page";
    module->beats.fetch_add(1);
    module->locked.store(1);
    EXPECT_EQ(guardian->beats.load(), 1u);
    EXPECT_EQ(guardian->locked.load(), 1);
    // Closing the descriptor does not undo the mappings, which last until they are unmapped or the
    // process ends.
    close(fd);
}

TEST(GuardianLink, OnlyWholeMessagesOfAKnownKindAreReceived) {
    Pair link(SOCK_SEQPACKET);
    GuardianMessage message;
    // The receive must not wait: 0 means that nothing has arrived yet, 1 that a message was
    // stored, and -1 that a record was refused or the other end is gone.
    EXPECT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message), 0) << "nothing was sent";

    GuardianMessage key;
    key.kind = GuardianMessage::KeyDown;
    key.detail = 38;
    // A negative value shows that the sign survives the trip.
    key.x = -5;
    ASSERT_TRUE(platform::SendGuardianMessage(link.fds[1], key));
    ASSERT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message), 1);
    EXPECT_EQ(message.kind, GuardianMessage::KeyDown);
    EXPECT_EQ(message.detail, 38);
    EXPECT_EQ(message.x, -5);

    // Byte 0 is given the kind and the rest is zero. The first two records name a known kind and
    // miss the right length by one byte each way, while the third has the right length and an
    // unknown kind.
    unsigned char shorter[sizeof(GuardianMessage) - 1] = {GuardianMessage::Closed};
    unsigned char longer[sizeof(GuardianMessage) + 1] = {GuardianMessage::Closed};
    unsigned char unknown[sizeof(GuardianMessage)] = {99};
    for (const auto& [bytes, size] : std::vector<std::pair<const void*, std::size_t>>{
             {shorter, sizeof shorter}, {longer, sizeof longer}, {unknown, sizeof unknown}}) {
        // The bytes go out through plain send because SendGuardianMessage takes a GuardianMessage
        // and could not produce a wrong length.
        ASSERT_EQ(send(link.fds[1], bytes, size, 0), static_cast<ssize_t>(size));
        EXPECT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message), -1) << size << " bytes";
    }
    close(link.fds[1]);
    link.fds[1] = -1;
    // A closed end has to give -1 and not 0, or a reader would go on waiting for a peer that is
    // gone.
    EXPECT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message), -1) << "the other end closed";
}

// The lock's terms arrive as sent, and a module process takes nothing else in their place: no other kind, no
// flag but 0 or 1, no password behind an unlocked run, no length but the one the record says.
TEST(GuardianLink, TheLocksTermsArriveWholeOrNotAtAll) {
    Pair link(SOCK_SEQPACKET);
    platform::LockTerms received;
    EXPECT_FALSE(received.Receive(link.fds[0])) << "nothing was sent";

    platform::LockTerms unprotected;
    ASSERT_TRUE(unprotected.Send(link.fds[1]));
    ASSERT_TRUE(received.Receive(link.fds[0]));
    EXPECT_FALSE(received.Locked());
    EXPECT_EQ(received.Password(), "");

    for (const std::string& password : {std::string("\x8C!*2"), std::string(), std::string(300, 'x')}) {
        platform::LockTerms terms;
        ASSERT_TRUE(terms.Lock(password));
        ASSERT_TRUE(terms.Send(link.fds[1]));
        ASSERT_TRUE(received.Receive(link.fds[0]));
        EXPECT_TRUE(received.Locked());
        EXPECT_EQ(received.Password(), password.substr(0, platform::LockTerms::kLongestPassword));
    }

    struct Record {
        const char* name;
        uint8_t kind, flag;
        uint32_t length;  // what the header says
        std::size_t sent;  // password bytes behind it
    };
    const std::vector<Record> bad = {
        {"another kind", GuardianMessage::KeyDown, 1, 3, 3},
        {"a flag of 2", GuardianMessage::Terms, 2, 3, 3},
        {"a password behind an unlocked run", GuardianMessage::Terms, 0, 3, 3},
        {"fewer bytes than said", GuardianMessage::Terms, 1, 4, 3},
        {"more bytes than said", GuardianMessage::Terms, 1, 2, 3},
        {"longer than any", GuardianMessage::Terms, 1, 256, 256},
    };
    for (const Record& r : bad) {
        std::vector<unsigned char> bytes(sizeof(GuardianMessage) + r.sent, 'p');
        GuardianMessage header;
        header.kind = r.kind;
        header.detail = r.flag;
        header.state = r.length;
        std::memcpy(bytes.data(), &header, sizeof header);
        ASSERT_EQ(send(link.fds[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        EXPECT_FALSE(received.Receive(link.fds[0])) << r.name;
        EXPECT_FALSE(received.Locked()) << r.name;
    }
}

TEST(GuardianLink, TheSharedCoverOptionIsTakenOnlyWithASocketABoardAndAScreen) {
    Pair packets(SOCK_SEQPACKET);
    Pair stream(SOCK_STREAM);
    int boardFd = -1;
    GuardianBoard* board = nullptr;
    ASSERT_TRUE(platform::MakeGuardianBoard(boardFd, board));
    // This memory has no length and no screen was ever made on it, yet the good text below is
    // taken with it. Parsing therefore does not prove that the screen can be mapped.
    int screen = memfd_create("screen", MFD_CLOEXEC);
    ASSERT_GE(screen, 0);
    std::string socket = std::to_string(packets.fds[1]);
    std::string boardText = std::to_string(boardFd);
    std::string screenText = std::to_string(screen);
    std::string good = socket + ":" + boardText + ":" + screenText;
    ASSERT_EQ(platform::FormatSharedCoverLink({packets.fds[1], boardFd, screen}), good);
    struct Case {
        std::string text;
        bool taken;
    };
    // Here all three parts are decimal descriptors. The cases put the screen where the board
    // belongs, and the socket, the board or descriptor 2 where the screen belongs, so each place
    // must be checked for its own kind and not just for being open.
    const std::vector<Case> cases = {
        {good, true},
        {std::to_string(stream.fds[1]) + ":" + boardText + ":" + screenText, false},
        {socket + ":" + screenText + ":" + screenText, false},
        {socket + ":" + boardText + ":" + socket, false},
        {socket + ":" + boardText + ":" + boardText, false},
        {socket + ":" + boardText, false},
        {good + ":1", false},
        {socket + ":" + boardText + ":2", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SharedCoverLink link;
        EXPECT_EQ(platform::ParseSharedCoverLink(c.text, link), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(link.socket, packets.fds[1]);
            EXPECT_EQ(link.board, boardFd);
            EXPECT_EQ(link.screen, screen);
        }
    }
    close(screen);
    close(boardFd);
}

TEST(GuardianLink, DamageListsArriveWholeAndOnlyWhereOneIsExpected) {
    Pair link(SOCK_SEQPACKET);
    std::vector<DamageRect> rects = {{0, 0, 10, 10}, {-3, 5, 1920, 1080}};
    std::vector<DamagePoint> points;
    // The points run from {0, 0} to {299, 598}, so the last one shows whether the list was cut
    // short or shifted. All the values fit in int16_t.
    for (int16_t i = 0; i < 300; ++i) points.push_back({i, static_cast<int16_t>(2 * i)});
    ASSERT_TRUE(platform::SendGuardianDamage(link.fds[1], rects, points));
    GuardianMessage message;
    std::vector<uint8_t> payload;
    // Passing a payload is how the caller says that it takes lists. The message and the payload of
    // one receive belong together and are both handed to the decoder.
    ASSERT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message, &payload), 1);
    EXPECT_EQ(message.kind, GuardianMessage::Damaged);
    std::vector<DamageRect> gotRects;
    std::vector<DamagePoint> gotPoints;
    platform::DecodeGuardianDamage(message, payload, gotRects, gotPoints);
    ASSERT_EQ(gotRects.size(), rects.size());
    EXPECT_EQ(gotRects[1].left, -3);
    EXPECT_EQ(gotRects[1].bottom, 1080);
    ASSERT_EQ(gotPoints.size(), points.size());
    EXPECT_EQ(gotPoints[299].x, 299);
    EXPECT_EQ(gotPoints[299].y, 598);

    // Nothing listed is a list too; one longer than a record holds is not sent.
    ASSERT_TRUE(platform::SendGuardianDamage(link.fds[1], {}, {}));
    // The payload still holds the bytes of the list before, so this also shows that a receive
    // replaces old contents instead of leaving them for the next decode.
    ASSERT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message, &payload), 1);
    EXPECT_TRUE(payload.empty());
    // With no rectangles listed, the number of points alone is one over the limit, and the sender
    // reports it by returning false.
    EXPECT_FALSE(platform::SendGuardianDamage(link.fds[1], {},
                                              std::vector<DamagePoint>(platform::kMostDamagePoints + 1)));

    // A list where no payload is taken (the X11 guardian) is no message.
    ASSERT_TRUE(platform::SendGuardianDamage(link.fds[1], rects, {}));
    // The same kind of record was accepted above with a payload to fill. Only the missing third
    // argument makes it a refusal.
    EXPECT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message), -1);

    // Counts that do not match the bytes behind them.
    GuardianMessage lying;
    lying.kind = GuardianMessage::Damaged;
    // The message claims 2 while the bytes of a single DamageRect follow. Decoding it on the
    // strength of the claim would run past the payload, so the receive has to compare the two
    // first.
    lying.state = 2;
    unsigned char record[sizeof lying + sizeof(DamageRect)] = {};
    std::memcpy(record, &lying, sizeof lying);
    ASSERT_EQ(send(link.fds[1], record, sizeof record, 0), static_cast<ssize_t>(sizeof record));
    EXPECT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message, &payload), -1);
    // A message of another kind with bytes behind it.
    unsigned char closedAndMore[sizeof(GuardianMessage) + 4] = {GuardianMessage::Closed};
    ASSERT_EQ(send(link.fds[1], closedAndMore, sizeof closedAndMore, 0), static_cast<ssize_t>(sizeof closedAndMore));
    EXPECT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message, &payload), -1);
}

TEST(GuardianLink, AModuleThatWentWithInputUnreadIsStillHeardToTheEnd) {
    Pair link(SOCK_SEQPACKET);
    GuardianMessage key;
    key.kind = GuardianMessage::KeyUp;
    ASSERT_TRUE(platform::SendGuardianMessage(link.fds[0], key));  // the guardian's, never read
    GuardianMessage closed;
    closed.kind = GuardianMessage::Closed;
    ASSERT_TRUE(platform::SendGuardianMessage(link.fds[1], closed));
    // When a Unix socket is closed with records still unread, Linux reports a connection reset at
    // the other end, ahead of the records queued there. A receive that took this error for the end
    // would lose the Closed message, so it has to read on. Only after that message does the link
    // count as gone.
    close(link.fds[1]);
    link.fds[1] = -1;
    GuardianMessage message;
    ASSERT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message), 1);
    EXPECT_EQ(message.kind, GuardianMessage::Closed);
    EXPECT_EQ(platform::ReceiveGuardianMessage(link.fds[0], message), -1);
}

}  // namespace
