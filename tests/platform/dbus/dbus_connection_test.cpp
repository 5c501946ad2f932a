// The bus library against a private session bus: calls and their time
// limits, signals kept only from the peer watched, and no bus at all.
#include "platform/dbus/dbus_connection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/core/monotonic_clock.h"
#include "tests/platform/dbus/private_bus.h"

namespace {

using platform::dbus::Bus;
using platform::dbus::Signal;
using platform::dbus::Value;
using DbusTest = dbus_test::PrivateBus;

TEST_F(DbusTest, ACallGetsItsReplyAndAServiceErrorIsNamed) {
    auto bus = Connect();
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->UniqueName().rfind(':', 0), 0u) << bus->UniqueName();
    std::string owner, error;
    ASSERT_TRUE(bus->NameOwner("org.freedesktop.DBus", owner, 2000, error)) << error;
    EXPECT_EQ(owner, "org.freedesktop.DBus");

    EXPECT_FALSE(bus->NameOwner("org.quorls.Nobody", owner, 2000, error));
    EXPECT_NE(error.find("NameHasNoOwner"), std::string::npos) << error;

    std::vector<Value> reply;
    ASSERT_TRUE(bus->Call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", {}},
                          reply, 2000, error))
        << error;
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].type, 's');
    EXPECT_EQ(reply[0].text.size(), 32u);
}

TEST_F(DbusTest, ACallToAPeerThatNeverAnswersEndsAtItsLimit) {
    auto silent = Connect();
    auto bus = Connect();
    ASSERT_TRUE(silent && bus);
    std::vector<Value> reply;
    std::string error;
    DWORD start = platform::MonotonicMs();
    EXPECT_FALSE(bus->Call({silent->UniqueName(), "/", "org.quorls.Test", "Hang", {}}, reply, 300, error));
    DWORD spent = platform::MonotonicMs() - start;
    EXPECT_GE(spent, 250u);
    EXPECT_LT(spent, 2000u);
    EXPECT_NE(error.find("no answer in time"), std::string::npos) << error;
}

TEST_F(DbusTest, AWatchKeepsOnlyItsSignalsAndAWaitEndsAtItsLimit) {
    auto bus = Connect();
    ASSERT_TRUE(bus);
    std::string error;
    auto watch = bus->Watch({"", "/org/quorls/a", "org.quorls.Test", "Response"}, error);
    ASSERT_TRUE(watch) << error;

    Send("/org/quorls/b", "Response", "string:other path");
    Send("/org/quorls/a", "Other", "string:other member");
    Send("/org/quorls/a", "Response", "string:file:///tmp/x.png");
    Signal signal;
    ASSERT_TRUE(bus->Wait(*watch, signal, 3000));
    EXPECT_EQ(signal.path, "/org/quorls/a");
    ASSERT_EQ(signal.args.size(), 1u);
    EXPECT_EQ(signal.args[0].text, "file:///tmp/x.png");

    DWORD start = platform::MonotonicMs();
    EXPECT_FALSE(bus->Wait(*watch, signal, 200));
    EXPECT_GE(platform::MonotonicMs() - start, 150u);

    // A watch held to one sender ignores the same signal from anyone else.
    auto fromBus = bus->Watch({"org.freedesktop.DBus", "/org/quorls/a", "", ""}, error);
    ASSERT_TRUE(fromBus) << error;
    Send("/org/quorls/a", "Response", "string:forged");
    EXPECT_FALSE(bus->Wait(*fromBus, signal, 300));
}

TEST_F(DbusTest, NoBusIsAClearError) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "none").string()).c_str(), 1);
    std::string error;
    EXPECT_FALSE(Bus::Open(Bus::Session, 1000, error));
    EXPECT_NE(error.find("no session bus"), std::string::npos) << error;
}

}  // namespace
