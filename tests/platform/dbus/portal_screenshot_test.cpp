// The portal's screenshot: the URIs it may answer with, and a portal that
// never answers, which must not hold a saver up past its time limit.
#include "platform/dbus/portal_screenshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/monotonic_clock.h"
#include "tests/platform/dbus/private_bus.h"

namespace {

using platform::dbus::LocalFilePath;
using platform::dbus::PortalScreenshot;
using platform::dbus::Value;

TEST(PortalScreenshot, OnlyALocalFileUriGivesAPath) {
    struct Case {
        const char* uri;
        const char* path;
    };
    const Case cases[] = {
        {"file:///home/ann/Pictures/Screenshot.png", "/home/ann/Pictures/Screenshot.png"},
        {"file://localhost/tmp/out.png", "/tmp/out.png"},
        {"file:///home/ann/Bilder/Bildschirmfoto%20vom%202027.png", "/home/ann/Bilder/Bildschirmfoto vom 2027.png"},
        {"file:///tmp/%C3%A9t%C3%A9.png", "/tmp/\xC3\xA9t\xC3\xA9.png"},
        {"file://otherhost/tmp/out.png", ""},
        {"file:relative.png", ""},
        {"https://example.org/out.png", ""},
        {"/tmp/out.png", ""},
        {"file:///tmp/a%00.png", ""},
        {"file:///tmp/a%2.png", ""},
        {"file:///tmp/a%zz.png", ""},
        {"file:///tmp/a.png?x=1", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(LocalFilePath(c.uri), c.path);
    }
}

using PortalOnTheBus = dbus_test::PrivateBus;

TEST_F(PortalOnTheBus, APortalThatNeverAnswersIsGivenUpAtTheTimeLimit) {
    // A connection that takes the portal's name and never reads a message.
    auto silent = Connect();
    ASSERT_TRUE(silent);
    std::vector<Value> reply;
    std::string error;
    ASSERT_TRUE(silent->Call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                              {Value::String("org.freedesktop.portal.Desktop"), Value::Uint32(0)}},
                             reply, 2000, error))
        << error;

    std::string path;
    DWORD start = platform::MonotonicMs();
    EXPECT_FALSE(PortalScreenshot(500, path, error));
    DWORD spent = platform::MonotonicMs() - start;
    EXPECT_LT(spent, 1500u);
    EXPECT_NE(error.find("no answer in time"), std::string::npos) << error;
    EXPECT_EQ(path, "");
}

}  // namespace
